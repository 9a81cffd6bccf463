#include "ui/panelayout.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace lexoria {

namespace {

// Where each line of a laid-out block starts, how much of the block it shows
// and where it lies in the block.
struct LineSpan
{
    int start;
    int length;
    qreal y;
    qreal height;

    bool operator==(const LineSpan &) const = default;
};

std::vector<LineSpan> linesOf(const QTextLayout *layout)
{
    std::vector<LineSpan> lines;
    lines.reserve(std::size_t(layout->lineCount()));
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        lines.push_back({ line.textStart(), line.textLength(), line.y(), line.height() });
    }
    return lines;
}

// True when the characters of `text` read left to right as they are kept:
// nothing in them could be shown right to left.
bool readsLeftToRight(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Characters before an edit that are painted again with it: a ligature or a
// combining mark can change how the characters just before the edit look.
constexpr int Lookback = 4;

} // namespace

PaneLayout::PaneLayout(QTextDocument *document, Geometry geometry)
    : QPlainTextDocumentLayout(document)
    , m_geometry(std::move(geometry))
    , m_blocks(document->blockCount())
{
}

QTextDocument *PaneLayout::install(QPlainTextEdit *editor, Geometry geometry)
{
    // Owned where the editor's first document was (its text control), so
    // that it goes when that one would have gone; the editor itself hears of
    // no new child while it is being made.
    auto *doc = new QTextDocument(editor->document()->parent());
    doc->setDocumentLayout(new PaneLayout(doc, std::move(geometry)));
    doc->setDefaultFont(editor->document()->defaultFont());
    doc->documentLayout()->setPaintDevice(editor->viewport());
    doc->setTextWidth(-1);
    editor->setDocument(doc);
    return doc;
}

void PaneLayout::layOutAgain(const QTextBlock &block, qreal width)
{
    // As the plain layout lays a block out, less its record of the widest
    // line: that is for a horizontal scroll bar, which wrapped panes never
    // have, and when the widest block narrowed it measured every block of
    // the text again (a millisecond at every other key in a long line).
    QTextDocument *doc = document();
    QTextLayout *layout = block.layout();
    layout->setTextOption(doc->defaultTextOption());
    layout->beginLayout();
    qreal height = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(doc->documentMargin(), height));
        height += line.height();
        if (line.leading() < 0)
            height += std::ceil(line.leading());
    }
    layout->endLayout();
    const int lines = doc->lineCount();
    QTextBlock(block).setLineCount(layout->lineCount());
    if (doc->lineCount() != lines)
        emit documentSizeChanged(documentSize());
}

void PaneLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument *doc = document();
    const QTextBlock block = doc->findBlock(from);
    QTextLayout *layout = block.isValid() ? block.layout() : nullptr;
    // Only an edit within one block that is laid out and shown is taken
    // here; the plain layout does the rest (and keeps its count of blocks).
    if (!layout || layout->lineCount() == 0 || !block.isVisible() || !m_geometry
        || charsRemoved + charsAdded == 0 || doc->blockCount() != m_blocks
        || doc->findBlock(std::max(0, from + charsRemoved + charsAdded - 1)) != block) {
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
        m_blocks = doc->blockCount();
        return;
    }
    // The lines the block had: the editor keeps them until it is laid out again.
    const std::vector<LineSpan> before = linesOf(layout);
    const qreal heightBefore = blockBoundingRect(block).height();
    layOutAgain(block, layout->lineAt(0).width());
    const std::vector<LineSpan> after = linesOf(layout);
    const qreal heightAfter = blockBoundingRect(block).height();
    if (after.empty())
        return;

    const int at = from - block.position();
    const int removedEnd = at + charsRemoved;
    const int shift = charsAdded - charsRemoved;
    // The lines before the edit that show what they showed.
    std::size_t first = 0;
    while (first + 1 < after.size() && first < before.size() && before[first] == after[first]
        && before[first].start + before[first].length <= at)
        ++first;
    const QRectF place = m_geometry(block);
    const LineSpan &top = after[first];
    const qreal lineTop = place.top() + top.y;
    if (heightBefore != heightAfter || before.size() != after.size()) {
        // What lies below moved too.
        emit update(QRectF(place.left(), lineTop, qreal(INT_MAX), qreal(INT_MAX) / 2));
        return;
    }
    // The lines after the edit that show the same characters where they were.
    std::size_t last = after.size() - 1;
    while (last > first && before[last].start >= removedEnd
        && after[last].start == before[last].start + shift
        && after[last].length == before[last].length && after[last].y == before[last].y
        && after[last].height == before[last].height)
        --last;
    const qreal bottom = place.top() + after[last].y + after[last].height;

    // Within the first changed line what stands left of the edit stays,
    // where the line reads left to right from the left edge: its paragraph
    // is laid out left to right (the editor takes the direction from the
    // paragraph's first letter) and nothing in it is shown right to left.
    qreal left = place.left();
    const QTextOption option = doc->defaultTextOption();
    const QString chars = block.text();
    const bool leftToRight = option.textDirection() == Qt::LeftToRight
        || (option.textDirection() == Qt::LayoutDirectionAuto && !chars.isEmpty()
            && !chars.isRightToLeft());
    const bool leftAligned
        = (option.alignment() & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)) == 0;
    if (first < before.size() && before[first].start == top.start && top.start <= at && leftToRight
        && leftAligned && readsLeftToRight(QStringView(chars).mid(top.start, top.length))) {
        // The line may also end elsewhere: a word moved to it or from it.
        const int changed
            = std::min({ at, before[first].start + before[first].length, top.start + top.length });
        const QTextLine line = layout->lineAt(int(first));
        const int start = std::max(top.start, changed - Lookback);
        left = std::max(place.left(), place.left() + line.cursorToX(start) - 2);
    }
    const qreal lineBottom = lineTop + top.height;
    emit update(QRectF(left, lineTop, qreal(INT_MAX), lineBottom - lineTop));
    if (bottom > lineBottom)
        emit update(QRectF(place.left(), lineBottom, qreal(INT_MAX), bottom - lineBottom));
}

} // namespace lexoria
