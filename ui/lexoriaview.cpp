#include "ui/lexoriaview.h"

#include "app/lexoriaapp.h"
#include "document/lexoriadoc.h"
#include "ui/colors.h"
#include "ui/printing.h"

#include "lexoria/core/textformat.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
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

namespace {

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

QTextCharFormat softBreakFormat()
{
    QTextCharFormat f;
    f.setProperty(SoftBreakMark, true);
    return f;
}

bool endsSoft(const QTextBlock &block)
{
    return block.isValid() && CLexoriaView::continuesLine(block.next());
}

constexpr char32_t BlockSeparator = 0x2029;

// What QTextCursor::insertText would turn into a block, what UTF-16 cannot
// carry one by one, and the placeholder itself, so that a placeholder without
// its property can only come from the user.
bool needsPlaceholder(char32_t c)
{
    return c == 0 || c == BlockSeparator || c == 0xFDD0 || c == 0xFDD1
        || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF || c == CLexoriaView::Placeholder;
}

void appendLineEnd(Text &out, int state)
{
    switch (state) {
    case LineEndCrLf:
        out += U'\r';
        out += U'\n';
        break;
    case LineEndCr:
        out += U'\r';
        break;
    default:
        out += U'\n';
        break;
    }
}

EditorText toEditorText(const Text &text, std::size_t from, std::size_t to)
{
    EditorText e;
    e.chars.reserve(qsizetype(to - from));
    for (std::size_t i = from; i < to; ++i) {
        const char32_t c = text[i];
        if (c == U'\r') {
            if (i + 1 < to && text[i + 1] == U'\n') {
                e.lineEnds.push_back(LineEndCrLf);
                ++i;
            } else {
                e.lineEnds.push_back(LineEndCr);
            }
            e.chars += QChar(QChar::ParagraphSeparator);
        } else if (c == U'\n') {
            e.lineEnds.push_back(LineEndLf);
            e.chars += QChar(QChar::ParagraphSeparator);
        } else if (needsPlaceholder(c)) {
            e.placeholders.emplace_back(int(e.chars.size()), c);
            e.chars += QChar(CLexoriaView::Placeholder);
        } else if (c >= 0x10000) {
            e.chars += QChar(QChar::highSurrogate(c));
            e.chars += QChar(QChar::lowSurrogate(c));
        } else {
            e.chars += QChar(char16_t(c));
        }
    }
    return e;
}

// Editor positions a stretch of text takes; a CR LF pair is one separator.
// Callers never cut a text between CR and LF.
int editorLength(const Text &text, std::size_t from, std::size_t to)
{
    int n = 0;
    for (std::size_t i = from; i < to; ++i) {
        const char32_t c = text[i];
        if (c == U'\n' && i > from && text[i - 1] == U'\r')
            continue;
        n += (c >= 0x10000 && c <= 0x10FFFF) ? 2 : 1;
    }
    return n;
}

// A word longer than this cannot fit in any pane's width. Wrapping at word
// boundaries looks, for each wrapped line, for a boundary through the rest of
// the word, so a long line without blanks costs time quadratic in its length
// whenever it is laid out. A text holding such a word wraps anywhere instead;
// ordinary text keeps wrapping between words.
constexpr std::size_t LongestWord = 1000;

bool isBlank(char32_t c)
{
    return c == U'\r' || c == U'\n' || QChar::isSpace(c);
}

bool isBlank(QChar c)
{
    return c.isSpace();
}

// True when text[from, to), together with the words it touches at either
// end, holds a word longer than LongestWord.
template<typename Chars>
bool hasLongWord(const Chars &text, std::size_t from, std::size_t to)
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

} // namespace

bool CLexoriaView::continuesLine(const QTextBlock &block)
{
    // A block's character format is that of the separator before it.
    return block.isValid() && block.blockNumber() > 0
        && block.charFormat().hasProperty(SoftBreakMark);
}

CLexoriaView::CLexoriaView(Kind kind, CLexoriaApp &app, CLexoriaDoc &doc, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_kind(kind)
    , m_app(app)
    , m_doc(doc)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab stops every 32 dialog units: a dialog unit is a quarter of the
    // average character width.
    setTabStopDistance(8.0 * fontMetrics().averageCharWidth());
    setFocusPolicy(Qt::StrongFocus);
    connect(document(), &QTextDocument::contentsChange, this, &CLexoriaView::onContentsChange);
    declareCommands();
}

CLexoriaView::~CLexoriaView() = default;

CLexoriaViewCyr::CLexoriaViewCyr(CLexoriaApp &app, CLexoriaDoc &doc, QWidget *parent)
    : CLexoriaView(Kind::Cyr, app, doc, parent)
{
}

CLexoriaViewLat::CLexoriaViewLat(CLexoriaApp &app, CLexoriaDoc &doc, QWidget *parent)
    : CLexoriaView(Kind::Lat, app, doc, parent)
{
}

Text CLexoriaView::GetPaneText() const
{
    if (!m_textValid) {
        m_text = buildText();
        m_textValid = true;
    }
    return m_text;
}

Text CLexoriaView::buildText() const
{
    QTextDocument *doc = document();
    const QString raw = doc->toRawText();
    Text out;
    out.reserve(std::size_t(raw.size()) + std::size_t(doc->blockCount()));
    QTextBlock block = doc->firstBlock();
    const int typedEnd = typedLineEnd();
    m_soft.clear();
    const qsizetype n = raw.size();
    const char16_t *chars = reinterpret_cast<const char16_t *>(raw.constData());
    for (qsizetype i = 0; i < n; ++i) {
        // Runs of ordinary characters go in at once.
        qsizetype run = i;
        while (run < n && chars[run] != BlockSeparator && chars[run] != Placeholder
            && !QChar::isSurrogate(chars[run]))
            ++run;
        if (run > i) {
            out.append(chars + i, chars + run);
            i = run - 1;
            continue;
        }
        const char16_t c = chars[i];
        if (c == BlockSeparator) {
            const QTextBlock next = block.next();
            if (!m_softAny || !continuesLine(next)) {
                const int state = block.userState();
                appendLineEnd(out, state == PlatformLineEnd ? typedEnd : state);
            } else {
                m_soft.push_back(next.blockNumber());
            }
            block = next;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n
            && QChar::isLowSurrogate(raw.at(i + 1).unicode())) {
            out += QChar::surrogateToUcs4(c, raw.at(i + 1).unicode());
            ++i;
        } else if (c == Placeholder) {
            QTextCursor cursor(doc);
            cursor.setPosition(int(i) + 1);
            const QVariant original = cursor.charFormat().property(OriginalCodePoint);
            out += original.isValid() ? char32_t(original.toUInt()) : char32_t(c);
        } else {
            out += char32_t(c);
        }
    }
    m_softValid = true;
    return out;
}

void CLexoriaView::ensureSoftBreaks() const
{
    if (m_softValid)
        return;
    m_soft.clear();
    m_softValid = true;
    if (!m_softAny)
        return;
    for (QTextBlock b = document()->firstBlock().next(); b.isValid(); b = b.next()) {
        if (continuesLine(b))
            m_soft.push_back(b.blockNumber());
    }
    m_softValid = true;
}

void CLexoriaView::recountSoftBreaks()
{
    // After text the program put in, which clears undo: no undo can bring a
    // soft break back, so a text left without any stops looking for them.
    m_softValid = false;
    ensureSoftBreaks();
    m_softAny = !m_soft.empty();
}

int CLexoriaView::softBreaksBefore(int blockNumber) const
{
    ensureSoftBreaks();
    return int(std::upper_bound(m_soft.begin(), m_soft.end(), blockNumber) - m_soft.begin());
}

int CLexoriaView::lineBlock(int line) const
{
    ensureSoftBreaks();
    int block = line;
    for (int soft : m_soft) {
        if (soft > block)
            break;
        ++block;
    }
    return block;
}

std::size_t CLexoriaView::blockOffset(const QTextBlock &block) const
{
    const int number = block.blockNumber();
    const int soft = softBreaksBefore(number);
    // Every separator before the block is one editor position; soft breaks
    // are none of the text, and a CR LF is two code points.
    return std::size_t(block.position() - soft)
        + std::size_t(number - soft) * (m_ends == LineEndCrLf ? 1 : 0);
}

int CLexoriaView::positionInLine(const QTextBlock &first, std::size_t offset) const
{
    QTextBlock b = first;
    while (offset > std::size_t(b.length() - 1) && endsSoft(b)) {
        offset -= std::size_t(b.length() - 1);
        b = b.next();
    }
    return b.position() + int(offset);
}

int CLexoriaView::withSoftBreaks(int plain) const
{
    // One position further for each soft break before the character.
    ensureSoftBreaks();
    int before = 0;
    for (int soft : m_soft) {
        if (document()->findBlockByNumber(soft).position() - 1 > plain + before)
            break;
        ++before;
    }
    return plain + before;
}

void CLexoriaView::cutLongBlocks(QTextCursor &cursor, int from, int to)
{
    QTextDocument *doc = document();
    const QTextCharFormat soft = softBreakFormat();
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        if (b.length() - 1 <= LongestBlock)
            continue;
        const QString chars = b.text();
        std::vector<int> cuts;
        int done = 0;
        while (int(chars.size()) - done > LongestBlock) {
            // After a blank if there is one near, so that wrapping between
            // words looks as it would without the break.
            int cut = done + SoftBlock;
            for (int k = cut; k > done + SoftBlock / 2; --k) {
                if (chars.at(k - 1).isSpace()) {
                    cut = k;
                    break;
                }
            }
            if (chars.at(cut - 1).isHighSurrogate())
                ++cut;
            cuts.push_back(cut);
            done = cut;
        }
        const int state = b.userState();
        const int start = b.position();
        m_softAny = true;
        for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
            cursor.setPosition(start + *it);
            cursor.insertText(QString(QChar(QChar::ParagraphSeparator)), soft);
        }
        // Each part carries the line's state; the last one ends as the
        // block did.
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            b = b.next();
            b.setUserState(state);
        }
        to += int(cuts.size());
    }
}

void CLexoriaView::wrapAnywhere(bool on)
{
    if (on == m_wrapAnywhere)
        return;
    m_wrapAnywhere = on;
    setWordWrapMode(on ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

int CLexoriaView::typedLineEnd() const
{
    // The first line end that came with the text; the last block has none.
    for (QTextBlock b = document()->firstBlock(); b.isValid() && b.next().isValid(); b = b.next()) {
        if (b.userState() != PlatformLineEnd && !(m_softAny && endsSoft(b)))
            return b.userState();
    }
    return TypedLineEnd;
}

bool CLexoriaView::isPaneEmpty() const
{
    return document()->isEmpty();
}

void CLexoriaView::SetPaneText(const Text &text)
{
    if (!m_textValid) {
        m_text = buildText();
        m_textValid = true;
    }
    ensureSoftBreaks();
    const Text &old = m_text;
    if (old == text)
        return;

    // Replace only the part that differs, so that a live conversion does not
    // rebuild the whole text and the view stays where it was.
    const std::size_t shorter = std::min(old.size(), text.size());
    std::size_t prefix = 0;
    while (prefix < shorter && old[prefix] == text[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (
        suffix < shorter - prefix && old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    // Never cut between CR and LF: the pair is one separator in the editor.
    if (prefix > 0 && old[prefix - 1] == U'\r'
        && ((prefix < old.size() && old[prefix] == U'\n')
            || (prefix < text.size() && text[prefix] == U'\n')))
        --prefix;
    if (suffix > 0) {
        const std::size_t oldStart = old.size() - suffix;
        const std::size_t newStart = text.size() - suffix;
        if (old[oldStart] == U'\n'
            && ((oldStart > 0 && old[oldStart - 1] == U'\r')
                || (newStart > 0 && text[newStart - 1] == U'\r')))
            --suffix;
    }

    // Replaced as a whole, the text decides the wrapping afresh; otherwise
    // only what came in can make a long word.
    const bool longWord = hasLongWord(text, prefix, text.size() - suffix);
    if (prefix == 0 && suffix == 0)
        wrapAnywhere(longWord);
    else if (longWord)
        wrapAnywhere(true);

    QTextDocument *doc = document();
    const int plainStart = editorLength(old, 0, prefix);
    const int start = withSoftBreaks(plainStart);
    const int oldEnd = withSoftBreaks(plainStart + editorLength(old, prefix, old.size() - suffix));
    const EditorText middle = toEditorText(text, prefix, text.size() - suffix);
    const bool soft = m_softAny;
    QTextBlock lineEnd = doc->findBlock(oldEnd);
    while (soft && endsSoft(lineEnd))
        lineEnd = lineEnd.next();
    const int endLineEnd = lineEnd.userState();

    m_programEdit = true;
    if (prefix == 0 && suffix == 0)
        m_softAny = false;
    putEditorText(start, oldEnd, middle);

    QTextBlock block = doc->findBlock(start);
    for (int end : middle.lineEnds) {
        while (m_softAny && endsSoft(block))
            block = block.next();
        block.setUserState(end);
        block = block.next();
    }
    while (m_softAny && endsSoft(block))
        block = block.next();
    block.setUserState(endLineEnd);
    m_programEdit = false;

    m_text = text;
    m_textValid = true;
    recountSoftBreaks();
    textReplaced();
    m_ends = Unknown;
    m_plainUnits = Unknown;

    // Keep showing the place that corresponds to the edit; a text that was
    // replaced as a whole is shown from its top.
    showProgramEdit(prefix == 0 && suffix == 0 ? 0 : start + int(middle.chars.size()));
}

void CLexoriaView::putEditorText(int start, int end, const EditorText &middle)
{
    QTextDocument *doc = document();
    // Text the program puts in is not the user's to undo, as with a plain
    // edit control whose text is set; switching undo off clears the stack.
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    const QTextCharFormat plain;
    if (middle.placeholders.empty()) {
        if (!middle.chars.isEmpty())
            cursor.insertText(middle.chars, plain);
        else
            cursor.removeSelectedText();
    } else {
        cursor.removeSelectedText();
        int done = 0;
        for (const auto &[offset, original] : middle.placeholders) {
            if (offset > done)
                cursor.insertText(middle.chars.mid(done, offset - done), plain);
            QTextCharFormat format;
            format.setProperty(OriginalCodePoint, uint(original));
            cursor.insertText(QString(QChar(Placeholder)), format);
            done = offset + 1;
        }
        if (done < middle.chars.size())
            cursor.insertText(middle.chars.mid(done), plain);
    }
    cutLongBlocks(cursor, start, start + int(middle.chars.size()));
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(true);
}

void CLexoriaView::showProgramEdit(int caretPosition)
{
    if (hasFocus())
        return;
    QTextCursor caret(document());
    caret.setPosition(caretPosition);
    setTextCursor(caret);
    ensureCursorVisible();
}

void CLexoriaView::textReplaced()
{
    ++m_version;
    m_blockCount = document()->blockCount();
}

std::uint64_t CLexoriaView::textVersion() const
{
    return m_version;
}

std::size_t CLexoriaView::textSize() const
{
    return m_textValid ? m_text.size() : GetPaneText().size();
}

bool CLexoriaView::lineArithmetic() const
{
    if (!m_textValid)
        return false;
    if (m_plainUnits == Unknown) {
        m_plainUnits
            = std::none_of(m_text.begin(), m_text.end(), [](char32_t c) { return c >= 0x10000; })
            ? 1
            : 0;
    }
    if (m_ends == Unknown) {
        const int typed = typedLineEnd();
        int kind = LineEndLf;
        bool first = true;
        for (QTextBlock b = document()->firstBlock(); b.isValid() && b.next().isValid();
             b = b.next()) {
            if (m_softAny && endsSoft(b))
                continue;
            const int state = b.userState() == PlatformLineEnd ? typed : b.userState();
            if (first)
                kind = state;
            else if (state != kind)
                kind = Mixed;
            first = false;
            if (kind == Mixed)
                break;
        }
        m_ends = kind;
    }
    return m_plainUnits == 1 && m_ends >= 0;
}

std::size_t CLexoriaView::lineOffset(int line) const
{
    if (!lineArithmetic())
        return npos;
    const QTextBlock block = document()->findBlockByNumber(lineBlock(line));
    if (!block.isValid())
        return npos;
    return blockOffset(block);
}

std::size_t CLexoriaView::lineLength(int line) const
{
    if (!lineArithmetic())
        return npos;
    QTextBlock b = document()->findBlockByNumber(lineBlock(line));
    if (!b.isValid())
        return npos;
    std::size_t length = 0;
    for (;; b = b.next()) {
        length += std::size_t(b.length() - 1);
        if (!endsSoft(b))
            return length;
    }
}

bool CLexoriaView::replaceInLine(int line, std::size_t from, std::size_t count, const Text &with)
{
    if (!lineArithmetic())
        return false;
    if (std::any_of(with.begin(), with.end(),
            [](char32_t c) { return c >= 0x10000 || c == U'\r' || c == U'\n'; }))
        return false;
    const QTextBlock block = document()->findBlockByNumber(lineBlock(line));
    if (!block.isValid())
        return false;
    const std::size_t lineStart = blockOffset(block);
    const std::size_t length = lineLength(line);
    if (from < lineStart || count > length || from - lineStart > length - count
        || from + count > m_text.size())
        return false;

    // Only what differs goes into the editor: a conversion of a long
    // stretch mostly gives back what the pane holds.
    std::size_t head = 0;
    while (head < count && head < with.size() && m_text[from + head] == with[head])
        ++head;
    std::size_t tail = 0;
    while (tail < count - head && tail < with.size() - head
        && m_text[from + count - 1 - tail] == with[with.size() - 1 - tail])
        ++tail;
    const int start = positionInLine(block, from + head - lineStart);
    const int end = positionInLine(block, from + count - tail - lineStart);
    const EditorText middle = toEditorText(with, head, with.size() - tail);
    m_text.replace(from + head, count - head - tail, with, head, with.size() - head - tail);
    if (!m_wrapAnywhere && hasLongWord(m_text, from + head, from + head + middle.chars.size()))
        wrapAnywhere(true);
    const int blocks = document()->blockCount();
    m_programEdit = true;
    putEditorText(start, end, middle);
    m_programEdit = false;
    if (end - start != int(count - head - tail) || document()->blockCount() != blocks)
        recountSoftBreaks();
    textReplaced();
    showProgramEdit(start + int(middle.chars.size()));
    return true;
}

std::optional<PaneLink::Edit> CLexoriaView::takeEdit(int position, int removed, int added)
{
    // An edit within one line of a text whose units and line ends are known
    // updates the text in place; anything else has it read again.
    const int blocks = document()->blockCount();
    const bool sameLines = blocks == m_blockCount;
    m_blockCount = blocks;
    if (!sameLines)
        m_ends = Unknown;
    const std::uint64_t before = m_version++;
    const auto readAgain = [this] {
        m_textValid = false;
        m_softValid = false;
        m_plainUnits = Unknown;
        m_ends = Unknown;
        return std::nullopt;
    };
    if (!sameLines || !lineArithmetic())
        return readAgain();
    const QTextBlock block = document()->findBlock(position);
    const QString chars = block.text();
    const int column = position - block.position();
    const std::size_t at = blockOffset(block) + std::size_t(column);
    bool fits = block.isValid() && column >= 0 && column + added <= chars.size()
        && at + std::size_t(removed) <= m_text.size();
    for (int i = column; fits && i < column + added; ++i) {
        const QChar c = chars.at(i);
        fits = !c.isSurrogate() && c != QChar(Placeholder);
    }
    Text taken;
    if (fits) {
        taken = m_text.substr(at, std::size_t(removed));
        fits = std::none_of(
            taken.begin(), taken.end(), [](char32_t c) { return c == U'\r' || c == U'\n'; });
    }
    if (!fits)
        return readAgain();
    const char16_t *units = reinterpret_cast<const char16_t *>(chars.constData());
    m_text.replace(m_text.begin() + std::ptrdiff_t(at),
        m_text.begin() + std::ptrdiff_t(at) + removed, units + column, units + column + added);
    // The edited line is the block with the blocks its soft breaks join.
    QTextBlock first = block;
    while (continuesLine(first))
        first = first.previous();
    const std::size_t lineStart = blockOffset(first);
    std::size_t lineLength = 0;
    for (QTextBlock b = first;; b = b.next()) {
        lineLength += std::size_t(b.length() - 1);
        if (!endsSoft(b))
            break;
    }
    if (block.length() - 1 > LongestBlock)
        m_cutPending = true;
    const int line = first.blockNumber() - softBreaksBefore(first.blockNumber());
    return Edit { before, at, std::move(taken), std::size_t(added), line, lineStart,
        TextView(m_text).substr(lineStart, lineLength) };
}

void CLexoriaView::onContentsChange(int position, int removed, int added)
{
    if (m_programEdit || (removed == 0 && added == 0))
        return;
    keepLineEndsAfterEdit(position, added);
    if (!m_wrapAnywhere) {
        const QTextBlock block = document()->findBlock(position);
        if (block.length() > int(LongestWord)) {
            const QString line = block.text();
            const int from = std::clamp(position - block.position(), 0, int(line.size()));
            const int to = std::clamp(from + added, from, int(line.size()));
            if (hasLongWord(line, std::size_t(from), std::size_t(to)))
                wrapAnywhere(true);
        }
    }

    const std::optional<Edit> edit = takeEdit(position, removed, added);
    if (!edit) {
        QTextDocument *doc = document();
        for (QTextBlock b = doc->findBlock(position);
             !m_cutPending && b.isValid() && b.position() <= position + added; b = b.next())
            m_cutPending = b.length() - 1 > LongestBlock;
    }
    m_doc.PaneEdited(this, edit ? &*edit : nullptr);
    emit textEdited();
}

void CLexoriaView::keepLineEndsAfterEdit(int position, int added)
{
    // When an edit splits a line, Qt leaves the line's state on the first
    // part, but the line's own terminator now ends the last part; the breaks
    // the user made in between are typed line ends.
    QTextDocument *doc = document();
    QTextBlock first = doc->findBlock(position);
    const QTextBlock last = doc->findBlock(position + added);
    if (!first.isValid() || !last.isValid() || first == last)
        return;
    const int original = first.userState();
    for (QTextBlock b = first; b.isValid() && b != last; b = b.next())
        b.setUserState(PlatformLineEnd);
    QTextBlock(last).setUserState(original);
}

int CLexoriaView::roomLeft() const
{
    // Soft breaks are none of the text.
    ensureSoftBreaks();
    const int used = document()->characterCount() - 1 - int(m_soft.size());
    const QTextCursor c = textCursor();
    int selected = c.selectionEnd() - c.selectionStart();
    if (selected > 0) {
        const QTextDocument *doc = document();
        for (int soft : m_soft) {
            const int at = doc->findBlockByNumber(soft).position() - 1;
            if (at >= c.selectionStart() && at < c.selectionEnd())
                --selected;
        }
    }
    return MaxUserChars - used + selected;
}

void CLexoriaView::cutAfterUserEdit()
{
    if (!m_cutPending || m_eventDepth > 0)
        return;
    m_cutPending = false;
    QTextDocument *doc = document();
    // Cut into the user's last edit, so that one undo takes both back; never
    // while redo is possible, since a new edit would drop what redo holds.
    if (!doc->isUndoAvailable() || doc->isRedoAvailable())
        return;
    const int blocks = doc->blockCount();
    QTextCursor cursor(doc);
    cursor.joinPreviousEditBlock();
    m_programEdit = true;
    const QTextCursor caret = textCursor();
    cutLongBlocks(cursor, std::min(caret.anchor(), caret.position()),
        std::max(caret.anchor(), caret.position()));
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        if (b.length() - 1 > LongestBlock)
            cutLongBlocks(cursor, b.position(), b.position());
    }
    cursor.endEditBlock();
    m_programEdit = false;
    if (doc->blockCount() != blocks) {
        m_softValid = false;
        m_blockCount = doc->blockCount();
    }
}

void CLexoriaView::stepOverSoftBreak(QKeyEvent *event)
{
    QTextCursor c = textCursor();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool backward = (event->key() == Qt::Key_Backspace && !(mods & Qt::AltModifier))
        || event->matches(QKeySequence::MoveToPreviousChar)
        || event->matches(QKeySequence::SelectPreviousChar);
    const bool forward = (event->key() == Qt::Key_Delete && !(mods & Qt::ShiftModifier))
        || event->matches(QKeySequence::MoveToNextChar)
        || event->matches(QKeySequence::SelectNextChar);
    const bool selecting = event->matches(QKeySequence::SelectPreviousChar)
        || event->matches(QKeySequence::SelectNextChar);
    // A selection is deleted, or the caret dropped at one of its ends, as
    // the editor does.
    if ((!backward && !forward) || (c.hasSelection() && !selecting))
        return;
    const QTextCursor::MoveMode mode
        = selecting ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    bool moved = false;
    if (backward) {
        while (c.atBlockStart() && continuesLine(c.block())) {
            c.movePosition(QTextCursor::PreviousCharacter, mode);
            moved = true;
        }
    } else {
        while (c.atBlockEnd() && endsSoft(c.block())) {
            c.movePosition(QTextCursor::NextCharacter, mode);
            moved = true;
        }
    }
    if (moved)
        setTextCursor(c);
}

void CLexoriaView::plainTypingFormat()
{
    // Right after a soft break in an empty block, the editor would give what
    // is typed the break's format, and a line break typed after it would be
    // taken for a soft one.
    QTextCursor c = textCursor();
    if (!c.charFormat().hasProperty(SoftBreakMark))
        return;
    if (c.hasSelection())
        c.removeSelectedText();
    c.setCharFormat(QTextCharFormat());
    setTextCursor(c);
}

void CLexoriaView::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool inserts = !typed.isEmpty()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && (typed.at(0).isPrint() || typed.at(0) == u'\r' || typed.at(0) == u'\t'
            || (typed.size() > 1 && typed.at(0).isHighSurrogate() && typed.at(1).isLowSurrogate()));
    if (inserts && !isReadOnly() && typed.size() > roomLeft()) {
        QApplication::beep();
        event->accept();
        return;
    }
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (inserts)
        plainTypingFormat();
    stepOverSoftBreak(event);
    // The editor records a typed character, Backspace or Delete outside any
    // edit block, and the cut that follows such a key could not join it: one
    // undo would take back only the invisible cut. Such a key is done here,
    // as the editor does it, in an edit block of its own.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool typing = inserts && typed.at(0) != u'\r';
    const bool backspace
        = event->key() == Qt::Key_Backspace && (mods & ~Qt::ShiftModifier) == Qt::NoModifier;
    const bool del = event->key() == Qt::Key_Delete && mods == Qt::NoModifier;
    if ((typing || backspace || del) && !overwriteMode()
        && editNeedsCut(typing ? int(typed.size()) : 0, backspace, del)) {
        QTextCursor c = textCursor();
        c.beginEditBlock();
        if (typing)
            c.insertText(typed);
        else if (backspace)
            c.deletePreviousChar();
        else
            c.deleteChar();
        c.endEditBlock();
        setTextCursor(c);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool CLexoriaView::editNeedsCut(int inserted, bool joinsBack, bool joinsForward) const
{
    const QTextCursor c = textCursor();
    if (c.hasSelection())
        return false; // removing a selection is an edit block already
    const QTextBlock b = c.block();
    int length = b.length() - 1 + inserted;
    if (joinsBack && c.atBlockStart() && b.previous().isValid())
        length += b.previous().length() - 1;
    if (joinsForward && c.atBlockEnd() && b.next().isValid())
        length += b.next().length() - 1;
    return length > LongestBlock;
}

void CLexoriaView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!isReadOnly() && !event->commitString().isEmpty())
        plainTypingFormat();
    QPlainTextEdit::inputMethodEvent(event);
}

// An event can send others to the pane while it is handled (the input
// method asks where the caret is); the cut waits until the outermost is done.
bool CLexoriaView::event(QEvent *event)
{
    ++m_eventDepth;
    const bool done = QPlainTextEdit::event(event);
    --m_eventDepth;
    cutAfterUserEdit();
    return done;
}

bool CLexoriaView::viewportEvent(QEvent *event)
{
    ++m_eventDepth;
    const bool done = QPlainTextEdit::viewportEvent(event);
    --m_eventDepth;
    cutAfterUserEdit();
    return done;
}

QMimeData *CLexoriaView::createMimeDataFromSelection() const
{
    const QTextCursor c = textCursor();
    ensureSoftBreaks();
    std::vector<int> breaks; // offsets in the selection
    const QTextDocument *doc = document();
    for (int soft : m_soft) {
        const int at = doc->findBlockByNumber(soft).position() - 1;
        if (at >= c.selectionStart() && at < c.selectionEnd())
            breaks.push_back(at - c.selectionStart());
    }
    if (breaks.empty())
        return QPlainTextEdit::createMimeDataFromSelection();
    // The selection's plain text, as the editor gives it, without the soft
    // breaks.
    QString chars = c.selectedText();
    for (auto it = breaks.rbegin(); it != breaks.rend(); ++it)
        chars.remove(*it, 1);
    for (QChar &ch : chars) {
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator || ch == QChar(0xFDD0)
            || ch == QChar(0xFDD1))
            ch = u'\n';
        else if (ch == QChar::Nbsp)
            ch = u' ';
    }
    auto *data = new QMimeData;
    data->setText(chars);
    return data;
}

void CLexoriaView::insertFromMimeData(const QMimeData *source)
{
    // The source is read once: the clipboard's owner may stop answering at
    // any time, and the editor's own insert would ask it again (for its
    // formats, which it takes to be there). What the one read gave goes in,
    // from data of the pane's own; nothing goes in when it gave nothing.
    if (!source)
        return;
    QString pasted = source->text();
    if (pasted.isEmpty())
        return;
    plainTypingFormat();
    const int room = std::max(0, roomLeft());
    if (pasted.size() > room) {
        qsizetype keep = room;
        if (keep > 0 && pasted.at(keep - 1).isHighSurrogate())
            --keep;
        pasted.truncate(keep);
        QApplication::beep();
        if (pasted.isEmpty())
            return;
    }
    QMimeData obtained;
    obtained.setText(pasted);
    QPlainTextEdit::insertFromMimeData(&obtained);
}

void CLexoriaView::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    emit activated(this);
}

CLexoriaView *CLexoriaView::siblingPane() const
{
    auto *split = qobject_cast<QSplitter *>(parentWidget());
    if (!split)
        return nullptr;
    const int count = split->count();
    const int index = split->indexOf(const_cast<CLexoriaView *>(this));
    for (int step = 1; step < count; ++step) {
        if (auto *pane = qobject_cast<CLexoriaView *>(split->widget((index + step) % count)))
            return pane;
    }
    return nullptr;
}

void CLexoriaView::declareCommands()
{
    handle(CMD_UNDO).does([this] { undo(); }).enabledWhen([this] {
        return document()->isUndoAvailable();
    });
    const auto hasSelection = [this] { return textCursor().hasSelection(); };
    handle(CMD_CUT)
        .does([this] {
            cut();
            cutAfterUserEdit();
        })
        .enabledWhen(hasSelection);
    handle(CMD_COPY).does([this] { copy(); }).enabledWhen(hasSelection);
    handle(CMD_PASTE)
        .does([this] {
            paste();
            cutAfterUserEdit();
        })
        .enabledWhen([this] { return canPaste(); });
    handle(CMD_SELECT_ALL).does([this] { selectAll(); }).enabledWhen([this] {
        return !isPaneEmpty();
    });
    // With two panes the next and the previous pane are the same one.
    const auto toSibling = [this] {
        if (CLexoriaView *other = siblingPane())
            other->setFocus(Qt::OtherFocusReason);
    };
    const auto hasSibling = [this] { return siblingPane() != nullptr; };
    handle(CMD_NEXT_PANE).does(toSibling).enabledWhen(hasSibling);
    handle(CMD_PREV_PANE).does(toSibling).enabledWhen(hasSibling);
    // Each pane prints its own whole text, in its own font: the desktop's
    // default, so the printer's default too.
    handle(CMD_PRINT).does([this] {
        if (m_printing)
            m_printing->print(GetPaneText(), m_doc.title(), font(), window());
    });
    handle(CMD_PRINT_DIRECT).does([this] {
        if (m_printing)
            m_printing->printDirect(GetPaneText(), m_doc.title(), font(), window());
    });
    handle(CMD_PRINT_PREVIEW).does([this] {
        if (m_printing)
            m_printing->preview(GetPaneText(), m_doc.title(), font(), window());
    });
}

void CLexoriaView::setBackground(const QColor &brush)
{
    m_brush = brush;
    applyPalette();
}

void CLexoriaView::applyPalette()
{
    if (!m_brush) {
        setPalette(QPalette());
        return;
    }
    QPalette pal = QApplication::palette(this);
    const QColor defaultText = pal.color(QPalette::Active, QPalette::Text);
    const QColor text = readableTextColor(*m_brush, defaultText);
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        pal.setColor(group, QPalette::Base, *m_brush);
        pal.setColor(group, QPalette::Text, text);
    }
    pal.setColor(QPalette::Disabled, QPalette::Base, *m_brush);
    setPalette(pal);
    viewport()->update();
}

} // namespace lexoria
