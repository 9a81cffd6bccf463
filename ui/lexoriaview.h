#pragma once

#include "app/commandtarget.h"
#include "document/panelink.h"
#include "lexoria/core/text.h"
#include "ui/panemodel.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include <cstdint>
#include <optional>
#include <vector>

namespace lexoria {

class CLexoriaApp;
class CLexoriaDoc;
class PrintService;

/// What both text panes share: a plain editor whose lines wrap at its width,
/// reached by the document through PaneLink, answering the editing commands
/// while it is the active pane, and driving the immediate conversion after
/// every edit the user makes. The text, its lines and soft breaks are its
/// PaneModel's; the widget takes keys, the clipboard, focus and colours, and
/// shows where the program changed the text.
class CLexoriaView : public QPlainTextEdit, public PaneLink, public CommandTarget
{
    Q_OBJECT

public:
    enum class Kind { Cyr, Lat };

    /// Most characters the user can type into a pane; text the program puts
    /// in is not limited.
    static constexpr int MaxUserChars = 1048575;
    static constexpr char16_t Placeholder = PaneModel::Placeholder;
    static constexpr int LongestBlock = PaneModel::LongestBlock;
    static constexpr int SoftBlock = PaneModel::SoftBlock;

    ~CLexoriaView() override;

    Kind kind() const { return m_kind; }

    static bool continuesLine(const QTextBlock &block) { return PaneModel::continuesLine(block); }

    /// The pane's text as its editor holds it.
    const PaneModel &model() const { return m_model; }

    Text GetPaneText() const override;
    void SetPaneText(const Text &text) override;
    bool isPaneEmpty() const override;
    std::uint64_t textVersion() const override;
    std::size_t textSize() const override;
    std::size_t lineLength(int line) const override;
    bool replaceInLine(int line, std::size_t column, std::size_t count, const Text &with) override;

    /// Paints the pane in `brush` from now on (the main window decides when
    /// a pane needs a brush of its own).
    void setBackground(const QColor &brush);
    /// True once the pane paints with a colour of its own.
    bool hasBrush() const { return m_brush.has_value(); }

    /// The printing that the three printing commands of the pane use; the
    /// main window's.
    void setPrinting(PrintService *printing) { m_printing = printing; }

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
    void showProgramEdit(std::optional<int> caretPosition);
    void applyPalette();
    int roomLeft() const;
    /// After a user action: cuts the block that an edit made too long, as
    /// part of that edit for undo.
    void cutAfterUserEdit();
    /// Before an event by which the user may edit the text at the caret.
    void prepareForUser(const QEvent *event);
    /// Moves the caret over soft breaks before a key that deletes or moves
    /// by one character would take one for a character.
    void stepOverSoftBreak(QKeyEvent *event);
    /// Typing right after a soft break would take its format.
    void plainTypingFormat();
    /// Whether Paste would put text in, as the editor tells, asked again
    /// only once the clipboard, the pane's editability or the window's
    /// activation changed.
    bool pasteable() const;

    Kind m_kind;
    CLexoriaApp &m_app;
    CLexoriaDoc &m_doc;
    PaneModel m_model;
    PrintService *m_printing = nullptr;
    std::optional<QColor> m_brush;
    int m_eventDepth = 0;
    mutable std::optional<bool> m_pasteable;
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
