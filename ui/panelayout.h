#pragma once

#include <QPlainTextDocumentLayout>
#include <QRectF>
#include <QTextBlock>

#include <functional>

class QPlainTextEdit;

namespace lexoria {

/// The plain editor's layout, asking for less to be painted again after an
/// edit within one block. The plain layout repaints the whole block, and the
/// whole pane when the block's height changed; painting text is most of what
/// a keystroke costs, and a pane following the other's edits in a long
/// block repainted it all for a few characters. Here only the lines the edit
/// changed are repainted, from a little before the edit in the first of them
/// (where the line reads left to right), and when the block grew or shrank,
/// everything below the first changed line.
class PaneLayout final : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    /// Where the editor places a block, in the coordinates of its update
    /// requests (QPlainTextEdit::blockBoundingGeometry).
    using Geometry = std::function<QRectF(const QTextBlock &)>;

    PaneLayout(QTextDocument *document, Geometry geometry);

    /// Gives `editor` a document of its own laid out by a PaneLayout, with
    /// the font and paint device the editor gave its first one, owned as
    /// that one was.
    static QTextDocument *install(QPlainTextEdit *editor, Geometry geometry);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    /// Lays `block` out again with lines `width` wide.
    void layOutAgain(const QTextBlock &block, qreal width);

    Geometry m_geometry;
    int m_blocks = 1;
};

} // namespace lexoria
