// The pane's text: put in by the program, read back with its real line ends.
#include "ui/panemodel.h"

#include "ui/panetext.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace lexoria {

namespace Internal {

QTextCharFormat softBreakFormat()
{
    QTextCharFormat f;
    f.setProperty(SoftBreakMark, true);
    return f;
}

bool endsSoft(const QTextBlock &block)
{
    return block.isValid() && PaneModel::continuesLine(block.next());
}

bool needsPlaceholder(char32_t c)
{
    return c == 0 || c == BlockSeparator || c == 0xFDD0 || c == 0xFDD1
        || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF || c == PaneModel::Placeholder;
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
            e.chars += QChar(PaneModel::Placeholder);
        } else if (c >= 0x10000) {
            e.chars += QChar(QChar::highSurrogate(c));
            e.chars += QChar(QChar::lowSurrogate(c));
        } else {
            e.chars += QChar(char16_t(c));
        }
    }
    return e;
}

int editorLength(const Text &text, std::size_t from, std::size_t to)
{
    int n = 0;
    for (std::size_t i = from; i < to; ++i) {
        const char32_t c = text[i];
        if (c == U'\n' && i > from && text[i - 1] == U'\r')
            continue;
        n += editorUnits(c);
    }
    return n;
}

} // namespace Internal

using namespace Internal;

bool PaneModel::continuesLine(const QTextBlock &block)
{
    // A block's character format is that of the separator before it.
    return block.isValid() && block.blockNumber() > 0
        && block.charFormat().hasProperty(SoftBreakMark);
}

PaneModel::PaneModel(QTextDocument *document)
    : m_doc(document)
{
}

PaneModel::~PaneModel()
{
    releaseGlyphs();
}

Text PaneModel::text() const
{
    return buildText();
}

Text PaneModel::buildText() const
{
    QTextDocument *doc = m_doc;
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

void PaneModel::wrapAnywhere(bool on)
{
    if (on == m_wrapAnywhere)
        return;
    m_wrapAnywhere = on;
    if (m_wrapListener)
        m_wrapListener(on);
}

int PaneModel::typedLineEnd() const
{
    // The first line end that came with the text; the last block has none.
    for (QTextBlock b = m_doc->firstBlock(); b.isValid() && b.next().isValid(); b = b.next()) {
        if (b.userState() != PlatformLineEnd && !(m_softAny && endsSoft(b)))
            return b.userState();
    }
    return TypedLineEnd;
}

bool PaneModel::isEmpty() const
{
    return m_doc->isEmpty();
}

std::optional<int> PaneModel::setText(const Text &text)
{
    // The text it replaces is read for the comparison only.
    const Text old = buildText();
    ensureSoftBreaks();
    if (old == text)
        return std::nullopt;
    // A typed line end reads as the text's first line end, which may go with
    // the part replaced: the lines kept keep the ends they were read with.
    const int typedEnd = typedLineEnd();
    for (QTextBlock b = m_doc->firstBlock(); b.isValid(); b = b.next()) {
        if (b.userState() == PlatformLineEnd)
            b.setUserState(typedEnd);
    }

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

    QTextDocument *doc = m_doc;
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

    recountSoftBreaks();
    textReplaced();
    m_ends = Unknown;
    m_plainUnits
        = std::none_of(text.begin(), text.end(), [](char32_t c) { return editorUnits(c) == 2; })
        ? 1
        : 0;
    m_size = text.size();
    m_sizeKnown = true;
    m_typedRead = typedLineEnd();

    // The place that corresponds to the edit; a text that was replaced as a
    // whole is shown from its top.
    return prefix == 0 && suffix == 0 ? 0 : start + int(middle.chars.size());
}

namespace {

// Marks the block whose glyphs are kept and forgets it when the block goes:
// a handle to a block removed with others may still look valid, and asking
// it for its layout gives a free slot a layout that is never freed.
class GlyphsKept : public QTextBlockUserData
{
public:
    explicit GlyphsKept(QTextBlock *kept)
        : m_kept(kept)
    {
    }
    ~GlyphsKept() override { *m_kept = QTextBlock(); }

private:
    QTextBlock *m_kept;
};

} // namespace

void PaneModel::keepGlyphs(const QTextBlock &block)
{
    // A layout throws its glyphs away once it is laid out, and drawing it or
    // placing a caret in it shapes the text again: a key typed in a long line
    // shaped it three times. Kept for the one block being edited only.
    if (!block.isValid() || block == m_glyphsKept)
        return;
    releaseGlyphs();
    if (QTextLayout *layout = block.layout())
        layout->setCacheEnabled(true);
    m_glyphsKept = block;
    m_glyphsKept.setUserData(new GlyphsKept(&m_glyphsKept));
}

void PaneModel::releaseGlyphs()
{
    if (!m_glyphsKept.isValid())
        return;
    if (QTextLayout *layout = m_glyphsKept.layout())
        layout->setCacheEnabled(false);
    m_glyphsKept.setUserData(nullptr); // which forgets the block
}

void PaneModel::putEditorText(int start, int end, const EditorText &middle)
{
    QTextDocument *doc = m_doc;
    keepGlyphs(doc->findBlock(start));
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

void PaneModel::textReplaced()
{
    ++m_version;
    m_blockCount = m_doc->blockCount();
}

std::size_t PaneModel::size() const
{
    if (m_sizeKnown)
        return m_size;
    // Every line but the last ends with one separator in the editor, which
    // is two code points where the lines end with CR LF.
    if (lineArithmetic()) {
        ensureSoftBreaks();
        const int lines = m_doc->blockCount() - int(m_soft.size());
        m_size = std::size_t(editorChars())
            + (m_ends == LineEndCrLf ? std::size_t(std::max(0, lines - 1)) : 0);
    } else {
        m_size = text().size();
    }
    m_sizeKnown = true;
    return m_size;
}

Text PaneModel::lineText(const QTextBlock &first, std::size_t from, std::size_t to) const
{
    Text out;
    out.reserve(to - from);
    std::size_t at = 0; // code points of the line before the block
    for (QTextBlock b = first; b.isValid() && at < to; b = b.next()) {
        if (at + blockSize(b) <= from) {
            at += blockSize(b);
        } else {
            // Placeholders are rare: their originals are looked up by where
            // they are, the rest read from the block's characters at once.
            std::vector<std::pair<qsizetype, char32_t>> originals;
            for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QVariant original = fragment.charFormat().property(OriginalCodePoint);
                if (original.isValid()) {
                    for (int i = 0; i < fragment.length(); ++i)
                        originals.emplace_back(
                            fragment.position() - b.position() + i, char32_t(original.toUInt()));
                }
            }
            auto next = originals.begin();
            const QString chars = b.text();
            const qsizetype n = chars.size();
            for (qsizetype i = 0; i < n && at < to; ++i, ++at) {
                char32_t c = chars.at(i).unicode();
                if (QChar::isHighSurrogate(c) && i + 1 < n
                    && QChar::isLowSurrogate(chars.at(i + 1).unicode())) {
                    c = QChar::surrogateToUcs4(char16_t(c), chars.at(i + 1).unicode());
                    ++i;
                } else if (c == Placeholder) {
                    while (next != originals.end() && next->first < i)
                        ++next;
                    if (next != originals.end() && next->first == i)
                        c = next->second;
                }
                if (at >= from)
                    out += c;
            }
        }
        if (!endsSoft(b))
            break;
    }
    return out;
}

QTextBlock PaneModel::lineStart(const QTextBlock &block, int *line) const
{
    QTextBlock first = block;
    while (continuesLine(first))
        first = first.previous();
    if (line)
        *line = first.blockNumber() - softBreaksBefore(first.blockNumber());
    return first;
}

bool PaneModel::plainUnits() const
{
    if (m_plainUnits == Unknown) {
        // A code point past U+FFFF is a surrogate pair in the editor.
        const QString raw = m_doc->toRawText();
        m_plainUnits
            = std::none_of(raw.begin(), raw.end(), [](QChar c) { return c.isSurrogate(); }) ? 1 : 0;
    }
    return m_plainUnits == 1;
}

std::size_t PaneModel::blockSize(const QTextBlock &block) const
{
    const int units = block.length() - 1;
    if (plainUnits())
        return std::size_t(units);
    if (m_blockSizesVersion != m_version) {
        m_blockSizes.clear();
        m_blockSizesVersion = m_version;
    }
    const auto [it, added] = m_blockSizes.try_emplace(block.blockNumber(), 0);
    if (added)
        it->second = codePointsIn(block.text(), 0, units);
    return it->second;
}

void PaneModel::keepBlockSizes(std::uint64_t before, int from, int to)
{
    if (m_blockSizesVersion != before)
        return;
    m_blockSizesVersion = m_version;
    for (int n = from; n <= to; ++n)
        m_blockSizes.erase(n);
}

std::size_t PaneModel::lineSize(QTextBlock first) const
{
    std::size_t length = 0;
    for (;; first = first.next()) {
        length += blockSize(first);
        if (!endsSoft(first))
            return length;
    }
}

std::size_t PaneModel::pointsBefore(QTextBlock first, const QTextBlock &block) const
{
    std::size_t points = 0;
    for (; first.isValid() && first != block; first = first.next())
        points += blockSize(first);
    return points;
}

} // namespace lexoria
