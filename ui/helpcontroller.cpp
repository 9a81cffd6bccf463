#include "ui/helpcontroller.h"

#include "ui/commandtable.h"

#include "app/prompter.h"
#include "app/texts.h"
#include "ui/helpviewer.h"
#include "ui/servicemodule.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QWhatsThis>
#include <QWhatsThisClickedEvent>
#include <QWidget>

#include <utility>

namespace lexoria {

namespace {

const char TopicProperty[] = "lexoriaHelpTopic";
const QString FirstPage = QStringLiteral("index.html");

// A menu text without its access-key marks and its key column.
QString plainMenuText(QString text)
{
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        text.truncate(tab);
    text.replace(QLatin1String("&&"), QString(QChar(0xE000)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xE000), QLatin1Char('&'));
    return text;
}

QString explanation(const QString &title, const QString &body, const QString &page)
{
    QString html = QStringLiteral("<p><b>%1</b></p>").arg(title.toHtmlEscaped());
    if (!body.isEmpty())
        html += QStringLiteral("<p>%1</p>").arg(body.toHtmlEscaped());
    if (!page.isEmpty())
        html += QStringLiteral("<p><a href=\"%1\">Подробнее…</a></p>").arg(page.toHtmlEscaped());
    return html;
}

} // namespace

HelpController::HelpController(
    Prompter &prompter, QWidget *mainWindow, QStringList folders, QString cacheFolder)
    : QObject(mainWindow)
    , m_prompter(prompter)
    , m_mainWindow(mainWindow)
    , m_folders(std::move(folders))
    , m_cacheFolder(std::move(cacheFolder))
{
    // Context-help mode, its clicks and F1 inside open menus are seen
    // application-wide: menus and the explanation pop-ups are windows of
    // their own.
    if (qApp)
        qApp->installEventFilter(this);
}

HelpController::~HelpController()
{
    if (m_contextMode)
        QWhatsThis::leaveWhatsThisMode();
}

void HelpController::setLocations(QStringList folders, QString cacheFolder)
{
    m_folders = std::move(folders);
    m_cacheFolder = std::move(cacheFolder);
}

HelpViewer *HelpController::window() const
{
    return m_window.get();
}

bool HelpController::inContextHelpMode() const
{
    return m_contextMode;
}

bool HelpController::run(Command id)
{
    switch (id) {
    case CMD_HELP_CONTENTS:
        if (openWindow())
            m_window->showContents();
        return true;
    case CMD_HELP_INDEX:
    case CMD_DEFAULT_HELP:
        if (openWindow())
            m_window->showIndex();
        return true;
    case CMD_HELP_USING:
        showTopic(QStringLiteral("usinghelp.html"));
        return true;
    case CMD_HELP:
        showTopic(presentTopic());
        return true;
    case CMD_CONTEXT_HELP:
        // The button or the key again leaves the mode without an answer.
        if (QWhatsThis::inWhatsThisMode())
            QWhatsThis::leaveWhatsThisMode();
        else
            QWhatsThis::enterWhatsThisMode();
        return true;
    default:
        return false;
    }
}

bool HelpController::ensureWindow()
{
    if (m_window)
        return true;
    QString why;
    const auto open = reinterpret_cast<HelpModuleOpen *>(
        ServiceModule::function(HelpModuleName, HelpModuleOpenFunction, &why));
    if (!open) {
        // No module: the message says why, as the manual itself cannot.
        m_error = why;
        m_prompter.show(text(TXT_HELP_NOT_STARTED) + QStringLiteral("\n\n") + why,
            Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
        return false;
    }
    m_window.reset(open(m_folders, m_cacheFolder, &m_error));
    if (m_window) {
        QWidget *window = m_window->widget();
        // Opened beside the program rather than wherever the system puts a
        // new window; from then on where the user leaves it.
        if (m_mainWindow && m_mainWindow->screen()) {
            const QRect screen = m_mainWindow->screen()->availableGeometry();
            window->resize(window->size().boundedTo(screen.size() * 9 / 10));
            // Not shown yet, the window has no frame: it gets the one the
            // main window has.
            const QSize frame = m_mainWindow->frameGeometry().size() - m_mainWindow->size();
            window->move(
                placeBeside(m_mainWindow->frameGeometry(), window->size() + frame, screen));
        }
        return true;
    }
    m_prompter.show(text(TXT_HELP_NOT_STARTED), Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
    return false;
}

void HelpController::showTopic(const QString &page)
{
    if (openWindow())
        m_window->showTopic(page);
}

bool HelpController::openWindow()
{
    if (!ensureWindow())
        return false;
    // Over a modal dialog the manual must be modal itself, or the dialog
    // would keep it from being read; elsewhere it stays beside the program.
    QWidget *window = m_window->widget();
    QWidget *modal = QApplication::activeModalWidget();
    const bool overDialog = modal && modal != window;
    const Qt::WindowModality wanted = overDialog ? Qt::ApplicationModal : Qt::NonModal;
    if (window->windowModality() != wanted) {
        window->hide(); // modality changes only while hidden
        window->setWindowModality(wanted);
    }
    return true;
}

QString HelpController::presentTopic() const
{
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        if (QAction *a = menu->activeAction())
            return topicForCommand(a->objectName());
    }
    if (const QWidget *focus = QApplication::focusWidget())
        return topicFor(focus);
    return topicFor(m_mainWindow);
}

void HelpController::describeActions(const QList<QAction *> &actions)
{
    for (QAction *a : actions) {
        if (a->objectName().isEmpty())
            continue;
        const QString prompt = a->statusTip();
        QString title = a->toolTip();
        if (title.isEmpty() || title == plainMenuText(a->text()))
            title = plainMenuText(a->text());
        if (prompt.isEmpty() && title.isEmpty())
            continue;
        const QString page = topicForCommand(a->objectName());
        a->setProperty(TopicProperty, page);
        a->setWhatsThis(explanation(
            title.isEmpty() ? prompt : title, title.isEmpty() ? QString() : prompt, page));
    }
}

void HelpController::setTopic(QWidget *widget, const QString &page, const QString &text)
{
    widget->setProperty(TopicProperty, page);
    if (!text.isEmpty()) {
        const qsizetype dot = text.indexOf(QLatin1String(". "));
        const QString title = dot > 0 ? text.left(dot) : text;
        const QString body = dot > 0 ? text.mid(dot + 2) : QString();
        widget->setWhatsThis(explanation(title, body, page));
    }
}

QString HelpController::topicForCommand(const QString &name)
{
    for (const CommandInfo &c : commandTable()) {
        if (name == QLatin1String(c.name))
            return c.helpTopic.isEmpty() ? FirstPage : c.helpTopic;
    }
    return FirstPage;
}

QString HelpController::topicFor(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QString page = w->property(TopicProperty).toString();
        if (!page.isEmpty())
            return page;
    }
    // The dialogs, by their kind: the program's own and the system's.
    static const std::pair<const char *, const char *> byClass[] = {
        { "lexoria::CTableDlg", "tables.html" },
        { "QColorDialog", "window.html" },
        { "QFileDialog", "files.html" },
        { "QPrintDialog", "printing.html" },
        { "QPageSetupDialog", "printing.html" },
        { "QPrintPreviewDialog", "printing.html" },
    };
    if (const QWidget *window = widget ? widget->window() : nullptr) {
        for (const auto &[className, page] : byClass) {
            if (window->inherits(className))
                return QString::fromLatin1(page);
        }
    }
    return FirstPage;
}

bool HelpController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::EnterWhatsThisMode:
    case QEvent::LeaveWhatsThisMode: {
        const bool on = event->type() == QEvent::EnterWhatsThisMode;
        if (on != m_contextMode) {
            m_contextMode = on;
            emit contextHelpModeChanged(on);
        }
        break;
    }
    case QEvent::WhatsThis:
        if (auto *w = qobject_cast<QWidget *>(watched); w && !w->whatsThis().isEmpty())
            emit explained(w, w->whatsThis());
        break;
    case QEvent::WhatsThisClicked: {
        // The link under an explanation: its page of the manual.
        const QString page = static_cast<QWhatsThisClickedEvent *>(event)->href();
        if (!page.contains(QLatin1Char(':'))) {
            showTopic(page);
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto *menu = qobject_cast<QMenu *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            break;
        auto *widget = qobject_cast<QWidget *>(watched);
        // F1 in the manual itself: how to use it.
        if (m_window && widget && widget->window() == m_window->widget()) {
            m_window->showTopic(QStringLiteral("usinghelp.html"));
            return true;
        }
        // F1 in a modal dialog: the window's key does not reach there either.
        if (!menu && widget && widget->window() == QApplication::activeModalWidget()
            && (!m_window || widget->window() != m_window->widget())
            && widget->window() != m_mainWindow) {
            showTopic(topicFor(widget));
            return true;
        }
        // F1 in an open menu: the page of the highlighted item. The window's
        // own F1 key does not reach a menu, which keeps the keyboard.
        if (menu) {
            const QString page = menu->activeAction()
                ? topicForCommand(menu->activeAction()->objectName())
                : FirstPage;
            while (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            showTopic(page);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

QPoint HelpController::placeBeside(const QRect &mainWindow, const QSize &size, const QRect &screen)
{
    // Beside the main window where the screen has room, else where the two
    // overlap least: never over the main window's top left by chance.
    const auto clamp = [&](QPoint p) {
        p.setX(std::max(screen.left(), std::min(p.x(), screen.right() + 1 - size.width())));
        p.setY(std::max(screen.top(), std::min(p.y(), screen.bottom() + 1 - size.height())));
        return p;
    };
    const QPoint candidates[] = {
        { mainWindow.right() + 1, mainWindow.top() },
        { mainWindow.left() - size.width(), mainWindow.top() },
        { mainWindow.left(), mainWindow.bottom() + 1 },
        { mainWindow.left(), mainWindow.top() - size.height() },
        { mainWindow.right() + 1 - size.width(), mainWindow.bottom() + 1 - size.height() },
    };
    QPoint best;
    long long least = -1;
    for (const QPoint &c : candidates) {
        const QPoint p = clamp(c);
        const QRect overlap = QRect(p, size).intersected(mainWindow);
        const long long area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (least < 0 || area < least) {
            least = area;
            best = p;
        }
    }
    return best;
}

} // namespace lexoria
