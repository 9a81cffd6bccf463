#pragma once

// What the pane tests share: texts that find faults in the panes, ways to
// look into a pane's editor, and a running window for each test function.

#include "app/qttext.h"
#include "helper_session.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/textformat.h"
#include "ui/lexoriaview.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <memory>

Q_DECLARE_METATYPE(lexoria::Text)

namespace lexoria::testing {

inline const char *const TypedEnd = SystemLineEnding == LineEnding::CrLf ? "\r\n" : "\n";

// Every Windows-1251 byte in one text, NUL and both line-end bytes included.
inline Text everyByte()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    return decodeWindows1251(bytes);
}

// `length` characters in lines of 1,024 (a line of a million characters
// would spend its time in layout, not in what is tested).
inline Text longText(std::size_t length)
{
    Text t;
    t.reserve(length);
    while (t.size() < length)
        t += (t.size() % 1024 == 1023) ? U'\n' : U'а';
    t.back() = U'а';
    return t;
}

// Lines the editor should show for `text`: one more than its line ends, a
// CR LF pair counted once.
inline int lineCount(const Text &text)
{
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\n'
            || (text[i] == U'\r' && (i + 1 == text.size() || text[i + 1] != U'\n')))
            ++lines;
    }
    return lines;
}

inline Text withCodePoint(const char *before, char32_t c, const char *after)
{
    return cps(before) + Text(1, c) + cps(after);
}

// A user edit that leaves the text as it was but makes the pane read its
// text from the editor again instead of from what was last put in.
inline void touch(CLexoriaView &pane)
{
    QTextCursor c = pane.textCursor();
    c.movePosition(QTextCursor::End);
    pane.setTextCursor(c);
    typeText(&pane, QStringLiteral("x"));
    pressKey(&pane, Qt::Key_Backspace);
}

// `length` characters of `letters` over and over: one line, no blank.
inline Text letterLine(const char *letters, std::size_t length)
{
    const Text pattern = cps(letters);
    Text t;
    while (t.size() < length)
        t += pattern.substr(0, std::min(pattern.size(), length - t.size()));
    return t;
}

// The editor's characters without its soft breaks: what the pane's text
// stands for in the editor.
inline QString withoutSoftBreaks(const CLexoriaView &pane)
{
    QString out;
    const QTextBlock first = pane.document()->firstBlock();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (b != first && !CLexoriaView::continuesLine(b))
            out += QChar(QChar::ParagraphSeparator);
        out += b.text();
    }
    return out;
}

// Where editor position `position` is in the text of a pane whose lines end
// in LF and whose characters take one position each.
inline std::size_t textOffset(const CLexoriaView &pane, int position)
{
    QTextBlock b = pane.document()->findBlock(position);
    std::size_t offset = std::size_t(position - b.position());
    while (b.blockNumber() > 0) {
        const bool soft = CLexoriaView::continuesLine(b);
        b = b.previous();
        offset += std::size_t(b.length() - 1) + (soft ? 0 : 1);
    }
    return offset;
}

// Text as the clipboard holds it: LF for every line end.
inline QString clipboardText(const Text &text)
{
    QString out;
    for (char32_t c : text) {
        if (c != U'\r')
            appendCodePoint(out, c);
    }
    return out;
}

// The editor's characters for a text: one separator a line end, the
// placeholder for NUL (the only such code point these texts hold).
inline QString editorChars(const Text &text)
{
    QString out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r' || c == U'\n') {
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
                ++i;
            out += QChar(QChar::ParagraphSeparator);
        } else if (c == 0) {
            out += QChar(CLexoriaView::Placeholder);
        } else {
            appendCodePoint(out, c);
        }
    }
    return out;
}

/// A window started afresh for each test function, its settings in a file of
/// its own; the test class calls these from its initTestCase, init and cleanup.
class PaneSessions
{
protected:
    void startAll()
    {
        isolateUserConfig();
        QVERIFY(m_dir.isValid());
    }
    void startOne()
    {
        static int run = 0;
        m_s = std::make_unique<Session>(m_dir.filePath(QStringLiteral("store%1.conf").arg(++run)));
        QVERIFY(m_s->start());
        m_s->upper().setFocus();
    }
    void endOne()
    {
        // Nothing may be left to ask at the end: the document is left unmodified.
        m_s->doc().SetTextModified(false);
        m_s.reset();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Session> m_s;
};

} // namespace lexoria::testing
