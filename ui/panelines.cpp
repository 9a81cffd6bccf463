// A pane's lines: soft breaks, the arithmetic from lines to text offsets, and
// the edits the user makes, taken into the text in place.
#include "ui/panemodel.h"

#include "ui/panetext.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>
#include <vector>

namespace lexoria {

using namespace Internal;

void PaneModel::ensureSoftBreaks() const
{
    if (m_softValid)
        return;
    m_soft.clear();
    m_softValid = true;
    if (!m_softAny)
        return;
    for (QTextBlock b = m_doc->firstBlock().next(); b.isValid(); b = b.next()) {
        if (continuesLine(b))
            m_soft.push_back(b.blockNumber());
    }
    m_softValid = true;
}

void PaneModel::recountSoftBreaks()
{
    // After text the program put in, which clears undo: no undo can bring a
    // soft break back, so a text left without any stops looking for them.
    m_softValid = false;
    ensureSoftBreaks();
    m_softAny = !m_soft.empty();
}

int PaneModel::softBreaksBefore(int blockNumber) const
{
    ensureSoftBreaks();
    return int(std::upper_bound(m_soft.begin(), m_soft.end(), blockNumber) - m_soft.begin());
}

int PaneModel::lineBlock(int line) const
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

int PaneModel::positionInLine(const QTextBlock &first, std::size_t offset) const
{
    QTextBlock b = first;
    if (plainUnits()) {
        while (offset > std::size_t(b.length() - 1) && endsSoft(b)) {
            offset -= std::size_t(b.length() - 1);
            b = b.next();
        }
        return b.position() + int(offset);
    }
    while (offset > blockSize(b) && endsSoft(b)) {
        offset -= blockSize(b);
        b = b.next();
    }
    const QString chars = b.text();
    qsizetype i = 0;
    for (; i < chars.size() && offset > 0; --offset)
        i += splitsPair(chars, i + 1) ? 2 : 1;
    return b.position() + int(i);
}

int PaneModel::withSoftBreaks(int plain) const
{
    // One position further for each soft break before the character.
    ensureSoftBreaks();
    int before = 0;
    for (int soft : m_soft) {
        if (m_doc->findBlockByNumber(soft).position() - 1 > plain + before)
            break;
        ++before;
    }
    return plain + before;
}

void PaneModel::cutLongBlocks(QTextCursor &cursor, int from, int to)
{
    QTextDocument *doc = m_doc;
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

bool PaneModel::lineArithmetic() const
{
    if (!plainUnits())
        return false;
    if (m_ends == Unknown) {
        const int typed = typedLineEnd();
        int kind = LineEndLf;
        bool first = true;
        for (QTextBlock b = m_doc->firstBlock(); b.isValid() && b.next().isValid(); b = b.next()) {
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
    return m_ends >= 0;
}

std::size_t PaneModel::lineLength(int line) const
{
    const QTextBlock block = m_doc->findBlockByNumber(lineBlock(line));
    if (!block.isValid())
        return PaneLink::npos;
    if (m_lineVersion == m_version && m_lineNumber == line)
        return m_line.size();
    return lineSize(block);
}

std::optional<int> PaneModel::replaceInLine(
    int line, std::size_t column, std::size_t count, const Text &with)
{
    if (std::any_of(with.begin(), with.end(), [](char32_t c) { return c == U'\r' || c == U'\n'; }))
        return std::nullopt;
    const QTextBlock block = m_doc->findBlockByNumber(lineBlock(line));
    if (!block.isValid())
        return std::nullopt;
    const bool kept = m_lineVersion == m_version && m_lineNumber == line;
    const std::size_t length = kept ? m_line.size() : lineSize(block);
    if (count > length || column > length - count)
        return std::nullopt;

    // What is replaced, with as much of the line on either side as can make
    // a word too long to wrap between words together with what comes in.
    const std::size_t margin = LongestWord + 1;
    const std::size_t near = column > margin ? column - margin : 0;
    Text around = kept ? m_line.substr(near, column + count + margin - near)
                       : lineText(block, near, std::min(length, column + count + margin));
    const std::size_t at = column - near;

    // Only what differs goes into the editor: a conversion of a long
    // stretch mostly gives back what the pane holds.
    std::size_t head = 0;
    while (head < count && head < with.size() && around[at + head] == with[head])
        ++head;
    std::size_t tail = 0;
    while (tail < count - head && tail < with.size() - head
        && around[at + count - 1 - tail] == with[with.size() - 1 - tail])
        ++tail;
    const int start = positionInLine(block, column + head);
    const int end = positionInLine(block, column + count - tail);
    const int units = editorLength(around, at + head, at + count - tail);
    const EditorText middle = toEditorText(with, head, with.size() - tail);
    around.replace(at + head, count - head - tail, with, head, with.size() - head - tail);
    // `around` counts code points; the editor's units may be more.
    if (!m_wrapAnywhere && hasLongWord(around, at + head, at + with.size() - tail))
        wrapAnywhere(true);
    if (kept)
        m_line.replace(column + head, count - head - tail, with, head, with.size() - head - tail);
    const int blocks = m_doc->blockCount();
    m_programEdit = true;
    putEditorText(start, end, middle);
    m_programEdit = false;
    const std::uint64_t before = m_version;
    const bool sameBlocks = end - start == units && m_doc->blockCount() == blocks;
    if (!sameBlocks)
        recountSoftBreaks();
    textReplaced();
    if (sameBlocks)
        keepBlockSizes(before, m_doc->findBlock(start).blockNumber(),
            m_doc->findBlock(start + int(middle.chars.size())).blockNumber());
    if (m_sizeKnown)
        m_size = m_size - count + with.size();
    if (m_plainUnits == 1
        && std::any_of(with.begin(), with.end(), [](char32_t c) { return editorUnits(c) == 2; }))
        m_plainUnits = 0;
    if (kept)
        m_lineVersion = m_version;
    if (length - count + with.size() == 0) {
        const QTextBlock emptied = m_doc->findBlockByNumber(lineBlock(line));
        keepLinesApart(emptied, emptied);
    }
    return start + int(middle.chars.size());
}

void PaneModel::prepareEdit(int caret)
{
    const QTextBlock block = m_doc->findBlock(caret);
    if (!block.isValid())
        return;
    keepGlyphs(block);
    int line = 0;
    const QTextBlock first = lineStart(block, &line);
    if (m_lineVersion == m_version && m_lineNumber == line)
        return;
    m_line = lineText(first, 0, lineSize(first));
    m_lineNumber = line;
    m_lineVersion = m_version;
}

std::optional<PaneLink::Edit> PaneModel::takeEdit(int position, int removed, int added)
{
    // An edit within one line is taken into the line kept at hand; anything
    // else leaves the text to be read from the document as a whole. Editor
    // positions become code points within the edited line only, so that a
    // code point of two positions anywhere costs no reading of the text.
    const int blocks = m_doc->blockCount();
    const bool sameLines = blocks == m_blockCount;
    m_blockCount = blocks;
    if (!sameLines)
        m_ends = Unknown;
    const std::uint64_t before = m_version++;
    const auto readAgain = [this] {
        m_softValid = false;
        m_plainUnits = Unknown;
        m_ends = Unknown;
        m_sizeKnown = false;
        return std::nullopt;
    };
    if (!sameLines)
        return readAgain();
    const QTextBlock block = m_doc->findBlock(position);
    if (!block.isValid())
        return readAgain();
    const QString chars = block.text();
    const int column = position - block.position();
    bool fits = column >= 0 && column + added <= chars.size() && !splitsPair(chars, column)
        && !splitsPair(chars, column + added);
    for (int i = column; fits && i < column + added; ++i)
        fits = chars.at(i) != QChar(Placeholder);
    if (!fits)
        return readAgain();
    // Only this block changed.
    keepBlockSizes(before, block.blockNumber(), block.blockNumber());
    Text typed;
    typed.reserve(std::size_t(added));
    for (int i = column; i < column + added; ++i) {
        const char16_t c = chars.at(i).unicode();
        if (splitsPair(chars, i + 1)) {
            typed += QChar::surrogateToUcs4(c, chars.at(i + 1).unicode());
            ++i;
        } else {
            typed += char32_t(c);
        }
    }
    // The edited line is the block with the blocks its soft breaks join.
    int line = 0;
    const QTextBlock first = lineStart(block, &line);
    const std::size_t inLine = pointsBefore(first, block) + codePointsIn(chars, 0, column);
    const std::size_t length = lineSize(first);
    Text taken;
    if (m_lineVersion == before && m_lineNumber == line) {
        // What was taken out is what the line held there, as many editor
        // positions as went; nothing else of the line changed.
        std::size_t end = inLine;
        int units = 0;
        while (units < removed && end < m_line.size())
            units += editorUnits(m_line[end++]);
        if (inLine > m_line.size() || units != removed
            || m_line.size() - (end - inLine) + typed.size() != length)
            return readAgain();
        taken = m_line.substr(inLine, end - inLine);
        m_line.replace(inLine, end - inLine, typed);
    } else if (removed == 0) {
        m_line = lineText(first, 0, length);
    } else {
        return readAgain(); // what went is known nowhere else
    }
    if (m_sizeKnown)
        m_size = m_size - taken.size() + typed.size();
    if (m_plainUnits == 1 && typed.size() != std::size_t(added))
        m_plainUnits = 0;
    m_lineNumber = line;
    m_lineVersion = m_version;
    if (block.length() - 1 > LongestBlock)
        m_cutPending = true;
    return PaneLink::Edit { before, inLine, std::move(taken), typed.size(), line,
        TextView(m_line) };
}

std::optional<PaneLink::Edit> PaneModel::userEdit(int position, int removed, int added)
{
    keepLineEndsAfterEdit(position, added);
    if (!m_wrapAnywhere) {
        const QTextBlock block = m_doc->findBlock(position);
        if (block.length() > int(LongestWord)) {
            const QString line = block.text();
            const int from = std::clamp(position - block.position(), 0, int(line.size()));
            const int to = std::clamp(from + added, from, int(line.size()));
            if (hasLongWord(line, std::size_t(from), std::size_t(to)))
                wrapAnywhere(true);
        }
    }

    std::optional<PaneLink::Edit> edit = takeEdit(position, removed, added);
    if (!edit) {
        for (QTextBlock b = m_doc->findBlock(position);
             !m_cutPending && b.isValid() && b.position() <= position + added; b = b.next())
            m_cutPending = b.length() - 1 > LongestBlock;
        keepLinesApart(m_doc->findBlock(position), m_doc->findBlock(position + added));
    } else if (edit->lineText.empty()) {
        // The line end that changed is no part of the edit: the other pane
        // takes the whole text.
        const QTextBlock block = m_doc->findBlock(position);
        if (keepLinesApart(block, block))
            return std::nullopt;
    }
    return edit;
}

void PaneModel::cutAfterUserEdit(int from, int to)
{
    if (!m_cutPending)
        return;
    m_cutPending = false;
    QTextDocument *doc = m_doc;
    // Cut into the user's last edit, so that one undo takes both back; never
    // while redo is possible, since a new edit would drop what redo holds.
    if (!doc->isUndoAvailable() || doc->isRedoAvailable())
        return;
    const int blocks = doc->blockCount();
    QTextCursor cursor(doc);
    cursor.joinPreviousEditBlock();
    m_programEdit = true;
    cutLongBlocks(cursor, from, to);
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        if (b.length() - 1 > LongestBlock)
            cutLongBlocks(cursor, b.position(), b.position());
    }
    cursor.endEditBlock();
    m_programEdit = false;
    if (doc->blockCount() != blocks) {
        m_softValid = false;
        m_blockCount = doc->blockCount();
        m_blockSizes.clear();
    }
}

bool PaneModel::editNeedsCut(
    const QTextCursor &caret, int inserted, bool joinsBack, bool joinsForward)
{
    if (caret.hasSelection())
        return false; // removing a selection is an edit block already
    const QTextBlock b = caret.block();
    int length = b.length() - 1 + inserted;
    if (joinsBack && caret.atBlockStart() && b.previous().isValid())
        length += b.previous().length() - 1;
    if (joinsForward && caret.atBlockEnd() && b.next().isValid())
        length += b.next().length() - 1;
    return length > LongestBlock;
}

std::vector<int> PaneModel::softBreaksIn(int from, int to) const
{
    ensureSoftBreaks();
    std::vector<int> at;
    for (int soft : m_soft) {
        const int position = m_doc->findBlockByNumber(soft).position() - 1;
        if (position >= from && position < to)
            at.push_back(position);
    }
    return at;
}

int PaneModel::editorChars() const
{
    ensureSoftBreaks();
    return m_doc->characterCount() - 1 - int(m_soft.size());
}

bool PaneModel::keepLinesApart(QTextBlock from, const QTextBlock &to)
{
    const int typed = typedLineEnd();
    QTextBlock stop = to;
    if (typed != m_typedRead) {
        m_typedRead = typed;
        from = m_doc->firstBlock();
        stop = m_doc->lastBlock();
    }
    // From the line before `from` to the line after the one of `stop`.
    from = lineStart(from.previous().isValid() ? from.previous() : from, nullptr);
    while (m_softAny && endsSoft(stop))
        stop = stop.next();
    if (stop.next().isValid())
        stop = stop.next();
    int before = Unknown; // how the line before ends
    bool changed = false;
    for (QTextBlock b = from; b.isValid();) {
        QTextBlock end = b;
        bool empty = b.length() == 1;
        while (m_softAny && endsSoft(end)) {
            end = end.next();
            empty = empty && end.length() == 1;
        }
        if (!end.next().isValid())
            break; // the last line has no end
        int state = end.userState() == PlatformLineEnd ? typed : end.userState();
        const bool changes = empty && before == LineEndCr && state == LineEndLf;
        if (changes) {
            end.setUserState(LineEndCr);
            state = LineEndCr;
            m_ends = Unknown;
            changed = true;
        }
        // A line end made a CR may meet the next empty line in turn.
        if (end.blockNumber() >= stop.blockNumber() && !changes)
            break;
        before = state;
        b = end.next();
    }
    return changed;
}

void PaneModel::keepLineEndsAfterEdit(int position, int added)
{
    // When an edit splits a line, Qt leaves the line's state on the first
    // part, but the line's own terminator now ends the last part; the breaks
    // the user made in between are typed line ends.
    QTextDocument *doc = m_doc;
    QTextBlock first = doc->findBlock(position);
    const QTextBlock last = doc->findBlock(position + added);
    if (!first.isValid() || !last.isValid() || first == last)
        return;
    const int original = first.userState();
    for (QTextBlock b = first; b.isValid() && b != last; b = b.next())
        b.setUserState(PlatformLineEnd);
    QTextBlock(last).setUserState(original);
}

} // namespace lexoria
