#include "ui/findbar.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace lexoria {

FindBar::FindBar(QWidget *parent)
    : QToolBar(parent)
    , m_field(new QLineEdit(this))
    , m_case(new QCheckBox(QStringLiteral("С учетом &регистра"), this))
    , m_result(new QLabel(this))
{
    setObjectName(QStringLiteral("findBar"));
    setWindowTitle(QStringLiteral("Поиск"));
    setMovable(false);
    setFloatable(false);
    // Not one of the bars the tool-bar menu shows or hides.
    toggleViewAction()->setVisible(false);
    auto *label = new QLabel(QStringLiteral("&Найти:"), this);
    label->setBuddy(m_field);
    m_field->setObjectName(QStringLiteral("findText"));
    m_field->setAccessibleName(QStringLiteral("Искомый текст"));
    m_field->setMinimumWidth(220);
    m_field->installEventFilter(this);
    m_case->setObjectName(QStringLiteral("findCaseSensitive"));
    m_result->setObjectName(QStringLiteral("findResult"));
    addWidget(label);
    addWidget(m_field);
    QAction *next = addAction(QStringLiteral("Далее"), this, [this] { emit findRequested(false); });
    next->setObjectName(QStringLiteral("findNextButton"));
    next->setToolTip(QStringLiteral("Найти далее (F3)"));
    QAction *previous
        = addAction(QStringLiteral("Ранее"), this, [this] { emit findRequested(true); });
    previous->setObjectName(QStringLiteral("findPreviousButton"));
    previous->setToolTip(QStringLiteral("Найти ранее (Shift+F3)"));
    addWidget(m_case);
    addWidget(m_result);
    QAction *close = addAction(QStringLiteral("Закрыть"), this, [this] {
        hide();
        emit closed();
    });
    close->setObjectName(QStringLiteral("findCloseButton"));
    close->setToolTip(QStringLiteral("Закрыть строку поиска (Esc)"));
    connect(m_field, &QLineEdit::textChanged, m_result, &QLabel::clear);
    hide();
}

QString FindBar::text() const
{
    return m_field->text();
}

void FindBar::open(QPlainTextEdit *pane)
{
    if (pane) {
        const QString selected = pane->textCursor().selectedText();
        // A selection over a line end is no text to look for.
        if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
            m_field->setText(selected);
    }
    m_result->clear();
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

bool FindBar::find(QPlainTextEdit *pane, bool backward)
{
    if (!pane)
        return false;
    if (m_field->text().isEmpty()) {
        open(pane);
        return false;
    }
    QTextDocument::FindFlags flags;
    if (backward)
        flags |= QTextDocument::FindBackward;
    if (m_case->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    QTextDocument *doc = pane->document();
    QTextCursor found = doc->find(m_field->text(), pane->textCursor(), flags);
    bool wrapped = false;
    if (found.isNull()) {
        QTextCursor from(doc);
        if (backward)
            from.movePosition(QTextCursor::End);
        found = doc->find(m_field->text(), from, flags);
        wrapped = !found.isNull();
    }
    if (found.isNull()) {
        m_result->setText(QStringLiteral("Текст не найден"));
        return false;
    }
    pane->setTextCursor(found);
    pane->ensureCursorVisible();
    m_result->setText(wrapped ? (backward ? QStringLiteral("Поиск продолжен с конца")
                                          : QStringLiteral("Поиск продолжен с начала"))
                              : QString());
    return true;
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit findRequested(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide();
            emit closed();
            return true;
        }
    }
    return QToolBar::eventFilter(watched, event);
}

} // namespace lexoria
