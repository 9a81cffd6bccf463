#pragma once

// How a pane's text is held in its editor: line ends kept in the blocks'
// user states, placeholders for code points the editor cannot hold, soft
// breaks that cut a long line into blocks. Shared by the pane's parts only.

#include "lexoria/core/text.h"
#include "lexoria/core/textformat.h"

#include <QChar>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextFormat>

#include <cstddef>
#include <utility>
#include <vector>

namespace lexoria {

// A stretch of text as the editor holds it: block separators for line ends
// (their kinds in order), placeholders where needed.
struct EditorText
{
    QString chars;
    std::vector<int> lineEnds; // LineEnd values, in order
    std::vector<std::pair<int, char32_t>> placeholders; // offset in chars, original
};

namespace Internal {

// A block's user state says how its line ended in the text that was put in.
// Blocks the user makes carry -1, Qt's default: a typed line end, which is the
// one the text already uses, or the platform's in a text that has none.
enum LineEnd : int {
    PlatformLineEnd = -1,
    LineEndLf = 0,
    LineEndCrLf = 1,
    LineEndCr = 2,
};

constexpr LineEnd TypedLineEnd = SystemLineEnding == LineEnding::CrLf ? LineEndCrLf : LineEndLf;

// Character-format property of a placeholder: the code point it stands for.
constexpr int OriginalCodePoint = QTextFormat::UserProperty + 1;
// Character-format property of a soft break: a separator that cuts a long line
// into blocks and is no part of the text. The mark travels with the separator
// itself, so undo and redo bring it back with it.
constexpr int SoftBreakMark = QTextFormat::UserProperty + 2;

QTextCharFormat softBreakFormat();
/// True when the block after `block` continues its line.
bool endsSoft(const QTextBlock &block);

constexpr char32_t BlockSeparator = 0x2029;

// What QTextCursor::insertText would turn into a block, what UTF-16 cannot
// carry one by one, and the placeholder itself, so that a placeholder without
// its property can only come from the user.
bool needsPlaceholder(char32_t c);

/// Appends the line end that a block state stands for.
void appendLineEnd(Text &out, int state);

/// text[from, to) as the editor holds it.
EditorText toEditorText(const Text &text, std::size_t from, std::size_t to);

// Editor positions a stretch of text takes; a CR LF pair is one separator.
// Callers never cut a text between CR and LF.
int editorLength(const Text &text, std::size_t from, std::size_t to);

// Code points of chars[from, to): a surrogate pair is one. Callers cut no pair.
inline std::size_t codePointsIn(const QString &chars, qsizetype from, qsizetype to)
{
    std::size_t n = std::size_t(to - from);
    for (qsizetype i = from + 1; i < to; ++i) {
        if (QChar::isLowSurrogate(chars.at(i).unicode())
            && QChar::isHighSurrogate(chars.at(i - 1).unicode()))
            --n;
    }
    return n;
}

// True when editor position `at` of `chars` falls inside a surrogate pair.
inline bool splitsPair(const QString &chars, qsizetype at)
{
    return at > 0 && at < chars.size() && QChar::isHighSurrogate(chars.at(at - 1).unicode())
        && QChar::isLowSurrogate(chars.at(at).unicode());
}

// Editor positions code point `c` takes.
inline int editorUnits(char32_t c)
{
    return c >= 0x10000 && c <= 0x10FFFF ? 2 : 1;
}

// A word longer than this cannot fit in any pane's width. Wrapping at word
// boundaries looks, for each wrapped line, for a boundary through the rest of
// the word, so a long line without blanks costs time quadratic in its length
// whenever it is laid out. A text holding such a word wraps anywhere instead;
// ordinary text keeps wrapping between words.
constexpr std::size_t LongestWord = 1000;
inline bool isBlank(char32_t c)
{
    return c == U'\r' || c == U'\n' || QChar::isSpace(c);
}

inline bool isBlank(QChar c)
{
    return c.isSpace();
}

// True when text[from, to), together with the words it touches at either
// end, holds a word longer than LongestWord.
template<typename Chars>
inline bool hasLongWord(const Chars &text, std::size_t from, std::size_t to)
{
    const std::size_t size = std::size_t(text.size());
    while (from > 0 && !isBlank(text[qsizetype(from - 1)]) && to - from <= LongestWord)
        --from;
    std::size_t end = to;
    while (end < size && !isBlank(text[qsizetype(end)]) && end - to <= LongestWord)
        ++end;
    std::size_t run = 0;
    for (std::size_t i = from; i < end; ++i) {
        run = isBlank(text[qsizetype(i)]) ? 0 : run + 1;
        if (run > LongestWord)
            return true;
    }
    return false;
}

} // namespace Internal
} // namespace lexoria
