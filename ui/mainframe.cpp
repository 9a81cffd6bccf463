#include "ui/mainframe.h"

#include "app/lexoriaapp.h"
#include "app/prompter.h"
#include "app/texts.h"
#include "document/lexoriadoc.h"
#include "document/mailsender.h"
#include "lexoria/core/settingskeys.h"
#include "lexoria/core/settingsstore.h"
#include "lexoria/core/textformat.h"
#include "ui/aboutdlg.h"
#include "ui/actioncollection.h"
#include "ui/colors.h"
#include "ui/findbar.h"
#include "ui/helpcontroller.h"
#include "ui/lexoriaview.h"
#include "ui/modalcall.h"
#include "ui/servicemodule.h"
#include "ui/statusbar.h"
#include "ui/tabledlg.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace lexoria {

namespace {

// Object names after the window ids of the split and its panes.
const char *const SplitName = "split59648";
const char *const UpperPaneName = "pane59648";
const char *const LowerPaneName = "pane59664";

std::int32_t readInt(SettingsStore *store, const Settings::Key &key, std::int32_t fallback)
{
    return store ? store->ReadInt(key.section, key.name, fallback) : fallback;
}

// A stored coordinate or split position, brought into the range a widget can
// take before any arithmetic: a hand-edited or damaged value at the integer
// limits would otherwise overflow in the differences below.
int readGeometry(SettingsStore *store, const Settings::Key &key, int fallback)
{
    return std::clamp(readInt(store, key, fallback), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void writeInt(SettingsStore *store, const Settings::Key &key, std::int32_t value)
{
    if (store)
        store->WriteInt(key.section, key.name, value);
}

// A stored rectangle may come from a screen that is gone. The window is kept
// where it was when enough of it lies on a present screen to grab it;
// otherwise it moves onto the primary screen, shrunk to fit there.
QRect reachableRect(const QRect &stored)
{
    constexpr int GripWidth = 64;
    constexpr int GripHeight = 24;
    // A rectangle larger than all screens together (a damaged value) is no
    // placement anybody chose; it is fitted like a lost one.
    QRect desktop;
    for (const QScreen *screen : QGuiApplication::screens())
        desktop |= screen->availableGeometry();
    const bool fits = stored.width() <= desktop.width() && stored.height() <= desktop.height();
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (!fits)
            break;
        const QRect shown = screen->availableGeometry().intersected(stored);
        if (shown.width() >= std::min(GripWidth, stored.width())
            && shown.height() >= std::min(GripHeight, stored.height()) && !shown.isEmpty())
            return stored;
    }
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return stored;
    const QRect area = primary->availableGeometry();
    QRect fitted(QPoint(0, 0), stored.size().boundedTo(area.size()));
    fitted.moveCenter(area.center());
    return fitted;
}

} // namespace

CMainFrame::CMainFrame(CLexoriaApp &app, CLexoriaDoc &doc, Prompter &prompter, QWidget *parent)
    : QMainWindow(parent)
    , m_app(app)
    , m_doc(doc)
    , m_prompter(prompter)
    , m_printing(std::make_unique<PrintingOnFirstUse>(prompter, previewPagesOf(app)))
{
    setObjectName(QStringLiteral("CMainFrame"));
    // The size the system gives a new window, before anything is stored.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize area = screen->availableGeometry().size();
        resize(area.width() * 3 / 4, area.height() * 3 / 4);
    }

    m_help = new HelpController(m_prompter, this);
    declareCommands();
    m_actions = new ActionCollection(this);
    m_actions->populateMenuBar(menuBar());
    m_actions->setDispatcher([this](Command id) { dispatch(id); });
    m_actions->setStateProvider([this](Command id) { return commandState(id); });

    createClientArea();
    m_upper->setPrinting(m_printing.get());
    m_lower->setPrinting(m_printing.get());
    m_doc.mail().setModalGuard(&ModalCall::begin);

    m_toolBar = m_actions->createToolBar(this);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    m_statusBar = new StatusBar(this);
    setStatusBar(m_statusBar);
    m_actions->addShortcutsTo(this);
    describeForHelp();

    m_stateTimer = new QTimer(this);
    m_stateTimer->setSingleShot(true);
    m_stateTimer->setInterval(0);
    connect(m_stateTimer, &QTimer::timeout, m_actions, &ActionCollection::updateActions);

    connect(&m_doc, &CLexoriaDoc::titleChanged, this, &CMainFrame::updateCaption);
    connect(&m_doc, &CLexoriaDoc::modifiedChanged, this, &CMainFrame::scheduleStateUpdate);
    connect(&m_doc, &CLexoriaDoc::recentFilesChanged, m_actions, &ActionCollection::setRecentFiles);
    connect(&m_doc, &CLexoriaDoc::raiseRequested, this, &CMainFrame::bringToFront);
    connect(&m_doc, &CLexoriaDoc::fileFormatChanged, this, &CMainFrame::updateFileFormat);
    connect(&m_doc, &CLexoriaDoc::fileFormatChanged, this, &CMainFrame::scheduleStateUpdate);
    connect(&m_app, &CLexoriaApp::modesChanged, this, &CMainFrame::scheduleStateUpdate);
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &CMainFrame::scheduleStateUpdate);
    for (CLexoriaView *pane :
        { static_cast<CLexoriaView *>(m_upper), static_cast<CLexoriaView *>(m_lower) }) {
        connect(pane, &CLexoriaView::activated, this, [this](CLexoriaView *p) {
            m_active = p;
            scheduleStateUpdate();
        });
        // Program text changes the conversions' enabling as much as edits do.
        connect(pane->document(), &QTextDocument::contentsChanged, this,
            &CMainFrame::scheduleStateUpdate);
        connect(pane, &QPlainTextEdit::selectionChanged, this, &CMainFrame::scheduleStateUpdate);
        connect(pane, &QPlainTextEdit::undoAvailable, this, &CMainFrame::scheduleStateUpdate);
        connect(pane, &QPlainTextEdit::redoAvailable, this, &CMainFrame::scheduleStateUpdate);
    }
    connect(m_toolBar, &QToolBar::visibilityChanged, this, &CMainFrame::scheduleStateUpdate);

    m_actions->setRecentFiles(m_doc.recentFiles().entries());
    updateCaption();
    updateFileFormat();
    m_actions->updateActions();
}

CMainFrame::~CMainFrame()
{
    m_app.setDialogs({});
    storePlacement();
    m_doc.detachPanes();
    m_doc.mail().setModalGuard({});
}

void CMainFrame::createClientArea()
{
    SettingsStore *store = m_app.settingsStore();
    m_colors.load(store);
    int splitterPos
        = readGeometry(store, Settings::SplitterPos, Settings::SplitterPos.defaultValue);

    // The client height before the bars exist; the menu bar lies outside the
    // client area on the desktop this program comes from.
    const int height = std::max(0, this->height() - menuBar()->sizeHint().height());
    if (splitterPos == 0)
        splitterPos = height / 2;

    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setObjectName(QLatin1String(SplitName));
    // Neither pane can be dragged out of sight, so both stay reachable
    // whatever split position was stored.
    m_split->setChildrenCollapsible(false);
    m_upper = new CLexoriaViewCyr(m_app, m_doc, m_split);
    m_upper->setObjectName(QLatin1String(UpperPaneName));
    m_doc.attachPane(m_upper);
    m_lower = new CLexoriaViewLat(m_app, m_doc, m_split);
    m_lower->setObjectName(QLatin1String(LowerPaneName));
    m_doc.attachPane(m_lower);
    m_split->addWidget(m_upper);
    m_split->addWidget(m_lower);
    // A screen reader goes through the split's children in their order,
    // which the split leaves with the lower pane first: the upper pane goes
    // before it, as on the screen.
    m_upper->stackUnder(m_lower);
    // The upper pane keeps its height when the window is resized.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({ splitterPos, std::max(0, height - splitterPos) });
    setCentralWidget(m_split);

    m_active = m_upper;
    applyColors();
}

FindBar *CMainFrame::findBar()
{
    // Made when first asked for: the start does not wait for a bar that only
    // a search shows.
    if (m_findBar)
        return m_findBar;
    // Below the panes, over the status bar, while the person looks for text.
    m_findBar = new FindBar(this);
    addToolBar(Qt::BottomToolBarArea, m_findBar);
    connect(m_findBar, &FindBar::findRequested, this,
        [this](bool backward) { m_findBar->find(activePane(), backward); });
    connect(m_findBar, &FindBar::closed, this,
        [this] { activePane()->setFocus(Qt::OtherFocusReason); });
    return m_findBar;
}

CLexoriaView *CMainFrame::activePane() const
{
    return m_active ? m_active.data() : static_cast<CLexoriaView *>(m_upper);
}

CommandRoute CMainFrame::route() const
{
    // Active pane first, then the document, the window and the application.
    return CommandRoute({ activePane(), &m_doc, this, &m_app });
}

bool CMainFrame::dispatch(Command id)
{
    const bool handled = route().dispatch(id);
    scheduleStateUpdate();
    return handled;
}

CmdUI CMainFrame::commandState(Command id) const
{
    // The clipboard is not asked before the window is first shown: asking
    // waits for the clipboard's owner to answer, and Qt loads every image
    // plugin there is to list what it may hold. Until then Paste goes by the
    // pane alone; showEvent has the real state follow.
    if (id == CMD_PASTE && !m_everShown)
        return CmdUI { .enabled = !activePane()->isReadOnly() };
    return route().update(id);
}

void CMainFrame::declareCommands()
{
    handle(CMD_COLOR_CYR).does([this] { chooseColor(CMD_COLOR_CYR); });
    handle(CMD_COLOR_LAT).does([this] { chooseColor(CMD_COLOR_LAT); });
    for (Command id :
        { CMD_HELP_CONTENTS, CMD_HELP_USING, CMD_HELP_INDEX, CMD_HELP, CMD_DEFAULT_HELP })
        handle(id).does([this, id] { m_help->run(id); });
    handle(CMD_CONTEXT_HELP).does([this] { m_help->run(CMD_CONTEXT_HELP); }).checkedWhen([this] {
        return m_help->inContextHelpMode();
    });
    handle(CMD_VIEW_TOOLBAR)
        .does([this] { m_toolBar->setVisible(m_toolBar->isHidden()); })
        .checkedWhen([this] { return !m_toolBar->isHidden(); });
    handle(CMD_VIEW_STATUS_BAR)
        .does([this] { m_statusBar->setVisible(m_statusBar->isHidden()); })
        .checkedWhen([this] { return !m_statusBar->isHidden(); });
    handle(CMD_EXIT).does([this] { close(); });
    // In the pane that was active last: the find bar's field is no pane.
    handle(CMD_FIND).does([this] { findBar()->open(activePane()); });
    handle(CMD_FIND_NEXT).does([this] { findBar()->find(activePane(), false); });
    handle(CMD_FIND_PREVIOUS).does([this] { findBar()->find(activePane(), true); });
    handle(CMD_PRINT_SETUP).does([this] { m_printing->pageSetup(this); });

    // The application object's dialog commands show their dialogs over this
    // window.
    m_app.setDialogs({
        [this] { runTableGostCommand(m_app, this, m_prompter); },
        [this] { runTableUserCommand(m_app, this, m_prompter); },
        [this] { runAboutCommand(this); },
    });
}

void CMainFrame::setColorChooser(ColorChooser chooser)
{
    m_colorChooser = std::move(chooser);
}

std::optional<QColor> CMainFrame::runColorDialog(QWidget *parent)
{
    // The 16 custom colours are shared by both commands and last for the
    // run; they start white, whatever an earlier run of Qt's dialog kept.
    static bool customColorsSet = false;
    if (!customColorsSet) {
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, QColor(Qt::white));
        customColorsSet = true;
    }
    // No preselection: the dialog starts from white, not the pane's colour.
    const QColor chosen = QColorDialog::getColor(QColor(Qt::white), parent);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

void CMainFrame::chooseColor(Command id)
{
    const std::optional<QColor> chosen
        = m_colorChooser ? m_colorChooser(this) : runColorDialog(this);
    if (!chosen || !chosen->isValid())
        return;
    const PaneColors::Pane pane
        = id == CMD_COLOR_CYR ? PaneColors::Pane::Cyr : PaneColors::Pane::Lat;
    m_colors.choose(pane, colorToRef(*chosen), m_app.settingsStore());
    applyColors();
    repaint();
}

void CMainFrame::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // A theme switched while the program runs: defaults follow it at once.
    if (event->type() == QEvent::PaletteChange && m_upper && m_lower)
        applyColors();
}

void CMainFrame::applyColors()
{
    m_colors.setDesktopBase(palette().color(QPalette::Base));
    if (const std::optional<QColor> brush = m_colors.newBrush(PaneColors::Pane::Cyr))
        m_upper->setBackground(*brush);
    if (const std::optional<QColor> brush = m_colors.newBrush(PaneColors::Pane::Lat))
        m_lower->setBackground(*brush);
}

void CMainFrame::describeForHelp()
{
    // What context-help mode says of each part of the window, and the page
    // F1 opens while the keyboard is there.
    HelpController::describeActions(m_actions->actions());
    HelpController::setTopic(m_upper, QStringLiteral("panes.html"),
        QStringLiteral("Верхнее окно. Кириллический текст: его можно набирать, править и "
                       "переводить в латиницу в нижнее окно."));
    HelpController::setTopic(m_lower, QStringLiteral("panes.html"),
        QStringLiteral("Нижнее окно. Транслитерированный (латинский) текст: его можно "
                       "набирать, править и переводить в кириллицу в верхнее окно."));
    HelpController::setTopic(m_toolBar, QStringLiteral("window.html"));
    HelpController::setTopic(m_statusBar, QStringLiteral("window.html"),
        QStringLiteral("Строка состояния. Описание выбранной команды и состояние клавиш "
                       "CAP, NUM и SCRL."));
    connect(m_help, &HelpController::contextHelpModeChanged, this, [this](bool on) {
        m_statusBar->setIdleText(text(on ? TXT_CONTEXT_HELP_PROMPT : TXT_IDLE_PROMPT));
        scheduleStateUpdate();
    });
}

void CMainFrame::activateFrame(Qt::WindowStates requested)
{
    if (!m_firstActivation) {
        setWindowState(requested);
        show();
        return;
    }
    m_firstActivation = false;
    m_upper->setFocus(Qt::OtherFocusReason);
    m_active = m_upper;

    SettingsStore *store = m_app.settingsStore();
    const QRect present = geometry();
    const std::int32_t iconic = readInt(store, Settings::Iconic, 0);
    const std::int32_t maximized = readInt(store, Settings::Maximized, 0);
    const int left = readGeometry(store, Settings::Left, present.left());
    const int top = readGeometry(store, Settings::Top, present.top());
    const int right = readGeometry(store, Settings::Right, present.left() + present.width());
    const int bottom = readGeometry(store, Settings::Bottom, present.top() + present.height());
    const QRect normal(left, top, right - left, bottom - top);
    // Nothing stored leaves the place to the system.
    if (normal != present)
        setGeometry(
            reachableRect(normal.isValid() ? normal : QRect(normal.topLeft(), present.size())));

    Qt::WindowStates state = Qt::WindowNoState;
    if (iconic != 0)
        state = maximized != 0 ? (Qt::WindowMinimized | Qt::WindowMaximized) : Qt::WindowMinimized;
    else if (maximized != 0)
        state = Qt::WindowMaximized;
    setWindowState(state);
    show();
}

void CMainFrame::storePlacement()
{
    // A window that was never shown (a file that did not open, printing from
    // the command line) has no placement of the person's to keep: its
    // default rectangle would replace the one stored.
    if (m_placementStored || !m_everShown)
        return;
    m_placementStored = true;
    SettingsStore *store = m_app.settingsStore();
    const Qt::WindowStates state = windowState();
    const bool minimized = state.testFlag(Qt::WindowMinimized);
    const bool maximized = state.testFlag(Qt::WindowMaximized);
    writeInt(store, Settings::Iconic, minimized ? 1 : 0);
    writeInt(store, Settings::Maximized, maximized ? 1 : 0);
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    writeInt(store, Settings::Left, normal.left());
    writeInt(store, Settings::Top, normal.top());
    writeInt(store, Settings::Right, normal.left() + normal.width());
    writeInt(store, Settings::Bottom, normal.top() + normal.height());
    writeInt(store, Settings::SplitterPos, m_upper->height());
}

void CMainFrame::showEvent(QShowEvent *event)
{
    if (!m_everShown)
        scheduleStateUpdate(); // Paste, from the clipboard (commandState)
    m_everShown = true;
    QMainWindow::showEvent(event);
}

void CMainFrame::bringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (isHidden())
        show();
    raise();
    activateWindow();
}

namespace {

QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

} // namespace

void CMainFrame::acceptDroppedFiles()
{
    setAcceptDrops(true);
    // The panes take text drops themselves; files dropped onto them are the
    // window's, as anywhere else on it.
    m_upper->viewport()->installEventFilter(this);
    m_lower->viewport()->installEventFilter(this);
}

bool CMainFrame::takeFileDrag(QEvent *event)
{
    if (!acceptDrops())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (localFiles(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList files = localFiles(drop->mimeData());
        if (files.isEmpty())
            return false;
        drop->acceptProposedAction();
        // The questions of the opens must not run inside the drop, which
        // keeps the program that dragged waiting.
        const bool idle = m_droppedFiles.isEmpty();
        m_droppedFiles.append(files);
        if (idle)
            QMetaObject::invokeMethod(this, &CMainFrame::openDroppedFiles, Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}

void CMainFrame::openDroppedFiles()
{
    // One at a time from the front, so files dropped while a question of an
    // earlier one is open join the end of the same run.
    while (!m_droppedFiles.isEmpty()) {
        const QString file = m_droppedFiles.first();
        m_doc.OpenNamedFile(file);
        m_droppedFiles.removeFirst();
    }
}

void CMainFrame::dragEnterEvent(QDragEnterEvent *event)
{
    if (!takeFileDrag(event))
        QMainWindow::dragEnterEvent(event);
}

void CMainFrame::dragMoveEvent(QDragMoveEvent *event)
{
    if (!takeFileDrag(event))
        QMainWindow::dragMoveEvent(event);
}

void CMainFrame::dropEvent(QDropEvent *event)
{
    if (!takeFileDrag(event))
        QMainWindow::dropEvent(event);
}

bool CMainFrame::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (takeFileDrag(event))
            return true;
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    if (!m_doc.QuerySaveChanges()) {
        event->ignore();
        return;
    }
    event->accept();
}

void CMainFrame::updateFileFormat()
{
    const CLexoriaDoc::FileFormat &format = m_doc.fileFormat();
    QString encoding = QString::fromUtf8(textEncodingName(format.encoding).label);
    if (format.byteOrderMark)
        encoding += QStringLiteral(" BOM");
    // A text without a line break yet gets the platform's when one is typed.
    m_statusBar->setFileFormat(
        encoding, QString::fromUtf8(lineEndingLabel(format.lineEnd.value_or(SystemLineEnding))));
}

void CMainFrame::updateCaption()
{
    setWindowTitle(m_doc.title() + QStringLiteral(" - ") + text(TXT_APP_TITLE));
}

void CMainFrame::scheduleStateUpdate()
{
    if (!m_stateTimer->isActive())
        m_stateTimer->start();
}

} // namespace lexoria
