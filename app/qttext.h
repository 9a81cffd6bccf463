#pragma once

#include "lexoria/core/text.h"

#include <QChar>
#include <QString>

namespace lexoria {

/// Appends code point `c` to `out`, whatever it is: a value past U+10FFFF,
/// which UTF-16 cannot carry, as U+FFFD.
inline void appendCodePoint(QString &out, char32_t c)
{
    if (c > 0x10FFFF) {
        out.append(QChar(QChar::ReplacementCharacter));
    } else if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

/// `text` as a QString with every code point kept. QString::fromUcs4 takes a
/// U+FEFF at the start for a byte-order mark and drops it, so a name, a line
/// or a character named in a message that begins with one would lose it.
inline QString toQString(TextView text)
{
    QString out;
    out.reserve(qsizetype(text.size()));
    for (const char32_t c : text)
        appendCodePoint(out, c);
    return out;
}

} // namespace lexoria
