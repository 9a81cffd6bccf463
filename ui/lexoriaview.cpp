#include "ui/lexoriaview.h"

#include "app/lexoriaapp.h"
#include "document/lexoriadoc.h"
#include "ui/colors.h"
#include "ui/panelayout.h"
#include "ui/panetext.h"
#include "ui/printservice.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace lexoria {

using namespace Internal;

CLexoriaView::CLexoriaView(Kind kind, CLexoriaApp &app, CLexoriaDoc &doc, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_kind(kind)
    , m_app(app)
    , m_doc(doc)
    , m_model(PaneLayout::install(
          this, [this](const QTextBlock &block) { return blockBoundingGeometry(block); }))
{
    // Lines are laid out as an edit field lays them out, without the font's
    // kerning and ligatures (scripts that cannot do without them keep them):
    // shaping is most of what laying a line out again after a key costs.
    // Family and size stay the desktop's.
    QFont shaping;
    shaping.setStyleStrategy(QFont::PreferNoShaping);
    setFont(shaping);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab stops every 32 dialog units: a dialog unit is a quarter of the
    // average character width.
    setTabStopDistance(8.0 * fontMetrics().averageCharWidth());
    setFocusPolicy(Qt::StrongFocus);
    m_model.onWrapChange([this](bool anywhere) {
        setWordWrapMode(
            anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    });
    connect(document(), &QTextDocument::contentsChange, this, &CLexoriaView::onContentsChange);
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { m_pasteable.reset(); });
    declareCommands();
}

CLexoriaView::~CLexoriaView() = default;

Text CLexoriaView::GetPaneText() const
{
    return m_model.text();
}

void CLexoriaView::SetPaneText(const Text &text)
{
    showProgramEdit(m_model.setText(text));
}

bool CLexoriaView::isPaneEmpty() const
{
    return m_model.isEmpty();
}

std::uint64_t CLexoriaView::textVersion() const
{
    return m_model.version();
}

std::size_t CLexoriaView::textSize() const
{
    return m_model.size();
}

std::size_t CLexoriaView::lineLength(int line) const
{
    return m_model.lineLength(line);
}

bool CLexoriaView::replaceInLine(int line, std::size_t column, std::size_t count, const Text &with)
{
    const std::optional<int> caret = m_model.replaceInLine(line, column, count, with);
    showProgramEdit(caret);
    return caret.has_value();
}

void CLexoriaView::showProgramEdit(std::optional<int> caretPosition)
{
    // The caret of a pane the user is not in follows the program's change,
    // so that the pane shows it.
    if (!caretPosition || hasFocus())
        return;
    QTextCursor caret(document());
    caret.setPosition(*caretPosition);
    setTextCursor(caret);
    ensureCursorVisible();
}

void CLexoriaView::onContentsChange(int position, int removed, int added)
{
    if (m_model.programEdit() || (removed == 0 && added == 0))
        return;
    const std::optional<Edit> edit = m_model.userEdit(position, removed, added);
    m_doc.PaneEdited(this, edit ? &*edit : nullptr);
    emit textEdited();
}

// A screen reader tells the two panes apart by what each holds.
CLexoriaViewCyr::CLexoriaViewCyr(CLexoriaApp &app, CLexoriaDoc &doc, QWidget *parent)
    : CLexoriaView(Kind::Cyr, app, doc, parent)
{
    setAccessibleName(QStringLiteral("Кириллический текст"));
    setAccessibleDescription(
        QStringLiteral("Верхнее окно: русский текст кириллицей, исходный для транслитерации"));
}

CLexoriaViewLat::CLexoriaViewLat(CLexoriaApp &app, CLexoriaDoc &doc, QWidget *parent)
    : CLexoriaView(Kind::Lat, app, doc, parent)
{
    setAccessibleName(QStringLiteral("Транслитерированный текст"));
    setAccessibleDescription(
        QStringLiteral("Нижнее окно: тот же текст латинскими буквами, транслитерация"));
}

int CLexoriaView::roomLeft() const
{
    // Soft breaks are none of the text.
    const QTextCursor c = textCursor();
    const int selected = c.selectionEnd() - c.selectionStart()
        - int(m_model.softBreaksIn(c.selectionStart(), c.selectionEnd()).size());
    return MaxUserChars - m_model.editorChars() + selected;
}

void CLexoriaView::cutAfterUserEdit()
{
    if (!m_model.cutPending() || m_eventDepth > 0)
        return;
    const QTextCursor caret = textCursor();
    m_model.cutAfterUserEdit(
        std::min(caret.anchor(), caret.position()), std::max(caret.anchor(), caret.position()));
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
        && PaneModel::editNeedsCut(textCursor(), typing ? int(typed.size()) : 0, backspace, del)) {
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
    // Another program may have taken the clipboard while the window was not
    // active, where the desktop does not tell of it.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::ReadOnlyChange)
        m_pasteable.reset();
    prepareForUser(event);
    ++m_eventDepth;
    const bool done = QPlainTextEdit::event(event);
    --m_eventDepth;
    cutAfterUserEdit();
    return done;
}

bool CLexoriaView::viewportEvent(QEvent *event)
{
    prepareForUser(event);
    ++m_eventDepth;
    const bool done = QPlainTextEdit::viewportEvent(event);
    --m_eventDepth;
    cutAfterUserEdit();
    return done;
}

void CLexoriaView::prepareForUser(const QEvent *event)
{
    // The events by which the user edits: keys, the input method, a drop, a
    // middle-button paste, the context menu's commands.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu:
        if (m_eventDepth == 0 && !isReadOnly())
            m_model.prepareEdit(textCursor().position());
        break;
    default:
        break;
    }
}

QMimeData *CLexoriaView::createMimeDataFromSelection() const
{
    const QTextCursor c = textCursor();
    std::vector<int> breaks = m_model.softBreaksIn(c.selectionStart(), c.selectionEnd());
    for (int &at : breaks)
        at -= c.selectionStart(); // offsets in the selection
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

bool CLexoriaView::pasteable() const
{
    // Asking means a round trip to the clipboard's owner; the state of the
    // commands is updated after every key.
    if (!m_pasteable)
        m_pasteable = canPaste();
    return *m_pasteable;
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
    // The commands edit at the caret as a key would.
    const auto prepare = [this] { m_model.prepareEdit(textCursor().position()); };
    handle(CMD_UNDO)
        .does([this, prepare] {
            prepare();
            undo();
        })
        .enabledWhen([this] { return document()->isUndoAvailable(); });
    handle(CMD_REDO)
        .does([this, prepare] {
            prepare();
            redo();
        })
        .enabledWhen([this] { return document()->isRedoAvailable(); });
    const auto hasSelection = [this] { return textCursor().hasSelection(); };
    handle(CMD_CUT)
        .does([this, prepare] {
            prepare();
            cut();
            cutAfterUserEdit();
        })
        .enabledWhen(hasSelection);
    handle(CMD_COPY).does([this] { copy(); }).enabledWhen(hasSelection);
    handle(CMD_PASTE)
        .does([this, prepare] {
            prepare();
            paste();
            cutAfterUserEdit();
        })
        .enabledWhen([this] { return pasteable(); });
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
