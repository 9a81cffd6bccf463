#pragma once

#include "app/commandtarget.h"
#include "document/panelink.h"
#include "lexoria/core/text.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include <cstdint>
#include <optional>
#include <vector>

namespace lexoria {

class CLexoriaApp;
class CLexoriaDoc;
struct EditorText;
class Printing;

/// What both text panes share: a plain editor whose lines wrap at its width,
/// reached by the document through PaneLink, answering the editing commands
/// while it is the active pane, and driving the immediate conversion after
/// every edit the user makes.
///
/// The widget keeps each line's real terminator (CR LF, CR or LF) in its
/// block's user state, so the text a file or a conversion put in comes back
/// exactly. Code points the editor would otherwise swallow or reinterpret
/// (NUL, block and frame separators, surrogates, values past U+10FFFF) are
/// shown as a placeholder that remembers the original in its character
/// format.
///
/// A line longer than LongestBlock is held as several editor blocks: each
/// block after the first starts with a soft break, a separator marked in its
/// character format that is no part of the text, so that an edit lays out
/// one short block again instead of the whole line. Everything that reads or
/// writes positions goes through the text, which never holds soft breaks.
class CLexoriaView : public QPlainTextEdit, public PaneLink, public CommandTarget
{
    Q_OBJECT

public:
    enum class Kind { Cyr, Lat };

    /// Most characters the user can type into a pane; text the program puts
    /// in is not limited.
    static constexpr int MaxUserChars = 1048575;
    /// Shown for a code point that the editor cannot hold as it is.
    static constexpr char16_t Placeholder = 0xE000;
    /// A block longer than this is cut by soft breaks into blocks of about
    /// SoftBlock characters.
    static constexpr int LongestBlock = 8192;
    static constexpr int SoftBlock = 4096;

    ~CLexoriaView() override;

    Kind kind() const { return m_kind; }

    /// True when `block` starts with a soft break: it holds more of the line
    /// of the block before it.
    static bool continuesLine(const QTextBlock &block);

    Text GetPaneText() const override;
    void SetPaneText(const Text &text) override;
    bool isPaneEmpty() const override;
    std::uint64_t textVersion() const override;
    std::size_t textSize() const override;
    std::size_t lineOffset(int line) const override;
    std::size_t lineLength(int line) const override;
    bool replaceInLine(int line, std::size_t from, std::size_t count, const Text &with) override;

    /// Paints the pane in `brush` from now on (the main window decides when
    /// a pane needs a brush of its own).
    void setBackground(const QColor &brush);
    /// True once the pane paints with a colour of its own.
    bool hasBrush() const { return m_brush.has_value(); }

    /// The printing that the three printing commands of the pane use; the
    /// main window's.
    void setPrinting(Printing *printing) { m_printing = printing; }

    /// The other pane of the split, the target of the next and previous pane
    /// commands.
    CLexoriaView *siblingPane() const;

signals:
    /// The pane received the keyboard focus and is now the active pane.
    void activated(lexoria::CLexoriaView *pane);
    /// The user changed the text (after the conversion it started).
    void textEdited();

protected:
    CLexoriaView(Kind kind, CLexoriaApp &app, CLexoriaDoc &doc, QWidget *parent);

    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void declareCommands();
    void onContentsChange(int position, int removed, int added);
    std::optional<Edit> takeEdit(int position, int removed, int added);
    void putEditorText(int start, int end, const EditorText &middle);
    void showProgramEdit(int caretPosition);
    void textReplaced();
    /// True when editor positions and text offsets follow from line numbers
    /// alone: no code point takes two editor positions and every line ends
    /// the same way.
    bool lineArithmetic() const;
    void keepLineEndsAfterEdit(int position, int added);
    void applyPalette();
    int roomLeft() const;
    /// The line end a line break typed or pasted by the user stands for.
    int typedLineEnd() const;
    /// Wraps anywhere (a text with a word too long for any pane) or between
    /// words (ordinary text).
    void wrapAnywhere(bool on);
    Text buildText() const;
    /// Soft breaks: the numbers of the blocks that continue the line of the
    /// block before them, found again after the blocks change.
    void ensureSoftBreaks() const;
    void recountSoftBreaks();
    int softBreaksBefore(int blockNumber) const;
    /// The first block of text line `line`.
    int lineBlock(int line) const;
    /// Where the text of `block` starts (lineArithmetic() holds).
    std::size_t blockOffset(const QTextBlock &block) const;
    /// The editor position of text offset `offset` of line `line`'s blocks,
    /// counted from the line's start.
    int positionInLine(const QTextBlock &first, std::size_t offset) const;
    /// The editor position of a character that the editor would hold at
    /// `plain` without soft breaks.
    int withSoftBreaks(int plain) const;
    /// Cuts the blocks touching [from, to] that are longer than LongestBlock.
    void cutLongBlocks(QTextCursor &cursor, int from, int to);
    /// After a user action: cuts the block that an edit made too long, as
    /// part of that edit for undo.
    void cutAfterUserEdit();
    /// Moves the caret over soft breaks before a key that deletes or moves
    /// by one character would take one for a character.
    void stepOverSoftBreak(QKeyEvent *event);
    /// Typing right after a soft break would take its format.
    void plainTypingFormat();
    /// Whether inserting `inserted` characters at the caret, or a Backspace
    /// (`joinsBack`) or Delete (`joinsForward`) there, leaves its block longer
    /// than LongestBlock, so that a cut follows the edit.
    bool editNeedsCut(int inserted, bool joinsBack, bool joinsForward) const;

    Kind m_kind;
    CLexoriaApp &m_app;
    CLexoriaDoc &m_doc;
    Printing *m_printing = nullptr;
    std::optional<QColor> m_brush;
    bool m_programEdit = false;
    bool m_wrapAnywhere = false;
    // The text with its real line ends, valid until the user edits.
    mutable Text m_text;
    mutable bool m_textValid = true;
    std::uint64_t m_version = 0;
    int m_blockCount = 1;
    static constexpr int Unknown = -3;
    static constexpr int Mixed = -2;
    // Whether the text holds only code points of one editor position (1) or
    // not (0), and the one line end all its lines use (or Mixed); Unknown
    // until asked after a change that may alter them.
    mutable int m_plainUnits = 1;
    mutable int m_ends = Unknown;
    mutable std::vector<int> m_soft;
    mutable bool m_softValid = true;
    // Whether the editor may hold soft breaks at all; ordinary text never
    // pays for looking for them.
    bool m_softAny = false;
    // A user edit left a block longer than LongestBlock.
    bool m_cutPending = false;
    int m_eventDepth = 0;
};

/// The upper pane: Cyrillic text; its edits convert into the lower pane while
/// TerminalMode and DirectionCyrLat are on.
class CLexoriaViewCyr final : public CLexoriaView
{
    Q_OBJECT

public:
    CLexoriaViewCyr(CLexoriaApp &app, CLexoriaDoc &doc, QWidget *parent = nullptr);
};

/// The lower pane: transliterated text; its edits convert into the upper pane
/// while TerminalMode and DirectionLatCyr are on.
class CLexoriaViewLat final : public CLexoriaView
{
    Q_OBJECT

public:
    CLexoriaViewLat(CLexoriaApp &app, CLexoriaDoc &doc, QWidget *parent = nullptr);
};

} // namespace lexoria
