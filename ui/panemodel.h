#pragma once

#include "document/panelink.h"
#include "lexoria/core/text.h"

#include <QTextBlock>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

class QTextCursor;
class QTextDocument;

namespace lexoria {

struct EditorText;

/// A pane's text as its editor's document holds it, without the widget: the
/// text with its real line ends, the lines and the soft breaks that cut a long
/// one into blocks, and the arithmetic from lines to text offsets. The program
/// puts text in and reads it back here; the user's edits, which reach the
/// document through the widget, are taken into the text here.
///
/// Each line's real terminator (CR LF, CR or LF) is kept in its block's user
/// state, so the text a file or a conversion put in comes back exactly. Code
/// points the editor would otherwise swallow or reinterpret (NUL, block and
/// frame separators, surrogates, values past U+10FFFF) are held as a
/// placeholder that remembers the original in its character format.
///
/// A line longer than LongestBlock is held as several blocks: each block
/// after the first starts with a soft break, a separator marked in its
/// character format that is no part of the text, so that an edit lays out one
/// short block again instead of the whole line. Everything that reads or
/// writes positions goes through the text, which never holds soft breaks.
class PaneModel
{
public:
    /// Held for a code point that the editor cannot hold as it is.
    static constexpr char16_t Placeholder = 0xE000;
    /// A block longer than this is cut by soft breaks into blocks of about
    /// SoftBlock characters.
    static constexpr int LongestBlock = 8192;
    static constexpr int SoftBlock = 4096;

    /// Keeps the text of `document`, which outlives the model.
    explicit PaneModel(QTextDocument *document);
    ~PaneModel();
    PaneModel(const PaneModel &) = delete;
    PaneModel &operator=(const PaneModel &) = delete;

    QTextDocument *document() const { return m_doc; }

    /// True when `block` starts with a soft break: it holds more of the line
    /// of the block before it.
    static bool continuesLine(const QTextBlock &block);

    // --- The text as the program puts it in and reads it back --------------
    Text text() const;
    /// Puts `text` in place of the text, changing only what differs; no edit,
    /// and undo starts afresh. Where a caret shows the change, or nothing
    /// when the text was the same.
    std::optional<int> setText(const Text &text);
    bool isEmpty() const;
    /// Changes with every change of the text, by the user or the program.
    std::uint64_t version() const { return m_version; }
    std::size_t size() const;
    /// As PaneLink: npos where there is no line `line`.
    std::size_t lineLength(int line) const;
    /// As PaneLink::replaceInLine; where a caret shows the change, or nothing
    /// when nothing was changed.
    std::optional<int> replaceInLine(
        int line, std::size_t column, std::size_t count, const Text &with);

    // --- The user's edits ---------------------------------------------------
    /// Before anything the user does that may edit the text at `caret`: keeps
    /// that line's text at hand, so that an edit there can tell what it took
    /// out. Costs nothing while the caret stays in the line kept.
    void prepareEdit(int caret);
    /// True while the model itself changes the document: no edit of the user.
    bool programEdit() const { return m_programEdit; }
    /// Takes the change the user made at `position` into the text. The edit,
    /// when it stayed within one line of a text whose arithmetic holds and,
    /// if it took anything out, in the line prepareEdit() kept; else nothing,
    /// and the text is read from the document as a whole when next asked for.
    std::optional<PaneLink::Edit> userEdit(int position, int removed, int added);
    /// True when a user edit left a block longer than LongestBlock.
    bool cutPending() const { return m_cutPending; }
    /// Cuts the blocks that the user's last edit made too long, joined to that
    /// edit for undo; [from, to] is the caret's selection.
    void cutAfterUserEdit(int from, int to);
    /// Whether inserting `inserted` characters at `caret`, or a Backspace
    /// (`joinsBack`) or Delete (`joinsForward`) there, leaves its block longer
    /// than LongestBlock, so that a cut follows the edit.
    static bool editNeedsCut(
        const QTextCursor &caret, int inserted, bool joinsBack, bool joinsForward);

    // --- Soft breaks and wrapping ---------------------------------------------
    /// The editor positions of the soft breaks in [from, to).
    std::vector<int> softBreaksIn(int from, int to) const;
    /// Characters of the text as the editor holds it, soft breaks not counted.
    int editorChars() const;
    /// Whether the text holds a word too long to wrap between words in any
    /// pane's width; `listener` hears each change of it.
    bool wrapsAnywhere() const { return m_wrapAnywhere; }
    void onWrapChange(std::function<void(bool anywhere)> listener)
    {
        m_wrapListener = std::move(listener);
    }

private:
    void putEditorText(int start, int end, const EditorText &middle);
    void textReplaced();
    /// True when editor positions and text offsets follow from line numbers
    /// alone: no code point takes two editor positions and every line ends
    /// the same way.
    bool lineArithmetic() const;
    /// True when no code point of the text takes two editor positions, so
    /// that positions within a line are its code points.
    bool plainUnits() const;
    void keepLineEndsAfterEdit(int position, int added);
    /// A line end read as CR and the LF that ends an empty line after it
    /// would read back as one CR LF: the text would lose a line the editor
    /// shows, and every position after it would be one off. Such an empty
    /// line ends with a CR instead, as the line before it does. Looks at the
    /// lines of blocks [from, to] and the lines either side, or at every line
    /// when the typed line ends read otherwise than when last looked. True
    /// when a line end changed.
    bool keepLinesApart(QTextBlock from, const QTextBlock &to);
    std::optional<PaneLink::Edit> takeEdit(int position, int removed, int added);
    /// The line end a line break typed or pasted by the user stands for.
    int typedLineEnd() const;
    void wrapAnywhere(bool on);
    Text buildText() const;
    /// The code points [from, to) of the line that starts at block `first`,
    /// placeholders read as what they stand for.
    Text lineText(const QTextBlock &first, std::size_t from, std::size_t to) const;
    /// The first block of the line that holds `block`, and the line's number.
    QTextBlock lineStart(const QTextBlock &block, int *line) const;
    /// Code points of the line that starts at block `first`.
    std::size_t lineSize(QTextBlock first) const;
    /// Code points of `block`.
    std::size_t blockSize(const QTextBlock &block) const;
    /// After an edit within a line (the text was at version `before`), the
    /// blocks' code points known then still hold but for blocks
    /// [`from`, `to`].
    void keepBlockSizes(std::uint64_t before, int from, int to);
    /// Code points of the line that starts at block `first` before `block`.
    std::size_t pointsBefore(QTextBlock first, const QTextBlock &block) const;
    /// Keeps the shaped glyphs of `block`'s layout, where edits come one
    /// after another, and lets go of the last block's.
    void keepGlyphs(const QTextBlock &block);
    void releaseGlyphs();
    /// Soft breaks: the numbers of the blocks that continue the line of the
    /// block before them, found again after the blocks change.
    void ensureSoftBreaks() const;
    void recountSoftBreaks();
    int softBreaksBefore(int blockNumber) const;
    /// The first block of text line `line`.
    int lineBlock(int line) const;
    /// The editor position of code point `offset` of the line that starts at
    /// block `first`.
    int positionInLine(const QTextBlock &first, std::size_t offset) const;
    /// The editor position of a character that the editor would hold at
    /// `plain` without soft breaks.
    int withSoftBreaks(int plain) const;
    /// Cuts the blocks touching [from, to] that are longer than LongestBlock.
    void cutLongBlocks(QTextCursor &cursor, int from, int to);

    QTextDocument *m_doc;
    std::function<void(bool)> m_wrapListener;
    bool m_programEdit = false;
    bool m_wrapAnywhere = false;
    // No copy of the whole text is kept: the document holds it, and it is
    // read from there when asked for. Only the line the user edits is kept,
    // with its real code points, so that an edit can say what it took out;
    // it is the text of line m_lineNumber while m_lineVersion is m_version.
    Text m_line;
    int m_lineNumber = -1;
    QTextBlock m_glyphsKept;
    std::uint64_t m_lineVersion = ~std::uint64_t(0);
    std::uint64_t m_version = 0;
    int m_blockCount = 1;
    static constexpr int Unknown = -3;
    static constexpr int Mixed = -2;
    // Whether the text holds only code points of one editor position (1) or
    // not (0), and the one line end all its lines use (or Mixed); Unknown
    // until asked after a change that may alter them.
    // An edit within a line keeps the first known: it only ever turns it to
    // 0, which is safe, and no edit reads the whole text to tell.
    mutable int m_plainUnits = 1;
    mutable int m_ends = Unknown;
    // What a typed line end read as when keepLinesApart last looked.
    int m_typedRead = Unknown;
    // Code points of the whole text, kept up to date by the edits within a
    // line, so that the edits of a text with any code points cost no reading
    // of it; read again after any other edit.
    mutable std::size_t m_size = 0;
    mutable bool m_sizeKnown = true;
    // Code points of the blocks counted in a text that may hold characters
    // of two positions, by block number, as of version m_blockSizesVersion:
    // a long line is counted once, not at every key.
    mutable std::unordered_map<int, std::size_t> m_blockSizes;
    mutable std::uint64_t m_blockSizesVersion = 0;
    mutable std::vector<int> m_soft;
    mutable bool m_softValid = true;
    // Whether the editor may hold soft breaks at all; ordinary text never
    // pays for looking for them.
    bool m_softAny = false;
    // A user edit left a block longer than LongestBlock.
    bool m_cutPending = false;
};

} // namespace lexoria
