#include "ui/helpwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QKeySequence>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <QVBoxLayout>

#ifndef LEXORIA_HELP_RELDIR
#define LEXORIA_HELP_RELDIR "../share/lexoria/help"
#endif

namespace lexoria {

namespace {

// The manual's namespace and virtual folder: the host and first path part of
// every page address. Lower case, since URL hosts are compared lower-cased.
const QString Namespace = QStringLiteral("io.github.quorvane.lexoria");
const QString VirtualFolder = QStringLiteral("doc");
const QString CollectionName = QStringLiteral("lexoria.qhc");
const QString PagesName = QStringLiteral("lexoria.qch");
const QString FirstPage = QStringLiteral("index.html");
// Where the private copy notes which collection it was made from.
const QString SourceKey = QStringLiteral("LexoriaSource");
// The page's width at least, beside contents as wide as their titles.
constexpr int PageWidth = 620;

// The help widgets' own texts (tabs of the search, its buttons) in Russian,
// as the rest of the program; one translator for the run.
void installHelpTranslation()
{
    static const char name[] = "lexoria-qthelp-ru";
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<QTranslator *>(QLatin1String(name), Qt::FindDirectChildrenOnly))
        return;
    auto *translator = new QTranslator(app);
    translator->setObjectName(QLatin1String(name));
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt_help"),
            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
}

// What the copy was made from: a new build or installation of the manual
// (another path, time or size of either file) makes a new copy.
QString sourceStamp(const QFileInfo &collection, const QFileInfo &pages)
{
    QStringList parts;
    for (const QFileInfo &f : { collection, pages }) {
        parts << f.absoluteFilePath() << QString::number(f.lastModified().toMSecsSinceEpoch())
              << QString::number(f.size());
    }
    return parts.join(QLatin1Char('|'));
}

bool manualReadable(QHelpEngineCore &engine)
{
    if (!engine.registeredDocumentations().contains(Namespace))
        return false;
    if (!QFileInfo(engine.documentationFileName(Namespace)).isReadable())
        return false;
    return !engine.fileData(HelpWindow::topicUrl(FirstPage)).isEmpty();
}

// The copy is current when it was made from `stamp` and still finds its pages.
bool copyIsCurrent(const QString &copy, const QString &stamp)
{
    if (!QFileInfo(copy).isFile())
        return false;
    QHelpEngineCore probe(copy);
    probe.setReadOnly(true);
    return probe.setupData() && probe.customValue(SourceKey).toString() == stamp
        && manualReadable(probe);
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Makes the private copy: the collection and its pages file side by side,
// as the collection names the pages file by a path relative to itself; the
// old search index goes, so that it is built again for the new pages.
bool makeCopy(
    const QFileInfo &collection, const QFileInfo &pages, const QDir &cache, QString *error)
{
    QDir(cache.filePath(QStringLiteral(".") + QFileInfo(CollectionName).completeBaseName()))
        .removeRecursively();
    for (const QFileInfo &f : { collection, pages }) {
        const QString target = cache.filePath(f.fileName());
        if (QFileInfo::exists(target) && !QFile::remove(target))
            return fail(error, QStringLiteral("cannot replace %1").arg(target));
        if (!QFile::copy(f.absoluteFilePath(), target))
            return fail(error, QStringLiteral("cannot copy %1 to %2").arg(f.filePath(), target));
        // Written by the help engine; an installed original may be read-only.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

} // namespace

HelpBrowser::HelpBrowser(QHelpEngine &engine, QWidget *parent)
    : QTextBrowser(parent)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("helpPage"));
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::follow);
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    if (name.scheme() == QLatin1String("qthelp"))
        return m_engine.fileData(name);
    return QTextBrowser::loadResource(type, name);
}

void HelpBrowser::follow(const QUrl &url)
{
    // Pages of the manual stay here; anything else (a web address, mail)
    // belongs to the desktop's own programs.
    const QUrl target = source().resolved(url);
    if (target.scheme() == QLatin1String("qthelp"))
        setSource(target);
    else
        QDesktopServices::openUrl(target);
}

QStringList HelpWindow::defaultFolders()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return { QDir::cleanPath(dir + QStringLiteral("/help")),
        QDir::cleanPath(dir + QLatin1Char('/') + QStringLiteral(LEXORIA_HELP_RELDIR)) };
}

QString HelpWindow::defaultCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/help");
}

QUrl HelpWindow::topicUrl(const QString &page)
{
    QUrl url(QStringLiteral("qthelp://%1/%2/").arg(Namespace, VirtualFolder));
    return url.resolved(QUrl(page));
}

std::unique_ptr<HelpWindow> HelpWindow::create(
    const QStringList &folders, const QString &cacheFolder, QString *error)
{
    QFileInfo source;
    QFileInfo pages;
    for (const QString &folder : folders) {
        const QFileInfo candidate(QDir(folder).filePath(CollectionName));
        if (candidate.isFile() && candidate.isReadable()) {
            source = candidate;
            pages = QFileInfo(QDir(folder).filePath(PagesName));
            break;
        }
    }
    if (source.filePath().isEmpty()) {
        fail(error, QStringLiteral("no %1 in %2").arg(CollectionName, folders.join(", ")));
        return nullptr;
    }
    if (!QDir().mkpath(cacheFolder)) {
        fail(error, QStringLiteral("cannot make %1").arg(cacheFolder));
        return nullptr;
    }
    // The search index and the copy are the user's alone.
    QFile::setPermissions(cacheFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    if (!pages.isFile() || !pages.isReadable()) {
        fail(error, QStringLiteral("no %1 beside %2").arg(PagesName, source.filePath()));
        return nullptr;
    }
    const QDir cache(cacheFolder);
    const QString copy = cache.filePath(CollectionName);
    const QString stamp = sourceStamp(source, pages);
    const bool current = copyIsCurrent(copy, stamp);
    if (!current && !makeCopy(source, pages, cache, error))
        return nullptr;

    auto engine = std::make_unique<QHelpEngine>(copy);
    engine->setUsesFilterEngine(true);
    if (!engine->setupData()) {
        fail(error, QStringLiteral("%1: %2").arg(copy, engine->error()));
        return nullptr;
    }
    if (!manualReadable(*engine)) {
        fail(error, QStringLiteral("%1 holds no readable manual").arg(source.filePath()));
        return nullptr;
    }
    if (!current)
        engine->setCustomValue(SourceKey, stamp);

    installHelpTranslation();
    // The search engine indexes the pages by itself, in the background, once
    // it is made; a new copy has no index, so the first search may wait.
    return std::unique_ptr<HelpWindow>(new HelpWindow(std::move(engine)));
}

HelpWindow::HelpWindow(std::unique_ptr<QHelpEngine> engine)
    : m_engine(std::move(engine))
{
    build();
}

HelpWindow::~HelpWindow()
{
    // The widgets belong to the engine's models; they go before the engine.
    delete takeCentralWidget();
}

void HelpWindow::build()
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Справка Lexoria"));
    // The help does not keep the program running once its window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(960, 640);

    auto *split = m_split = new QSplitter(Qt::Horizontal);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("helpTabs"));

    m_contents = m_engine->contentWidget();
    m_contents->setObjectName(QStringLiteral("helpContents"));
    m_tabs->addTab(m_contents, QStringLiteral("Содержание"));

    auto *indexPage = new QWidget;
    auto *indexLayout = new QVBoxLayout(indexPage);
    indexLayout->setContentsMargins(4, 4, 4, 4);
    auto *finderLabel = new QLabel(QStringLiteral("&Искать:"));
    m_finder = new QLineEdit;
    m_finder->setObjectName(QStringLiteral("helpIndexFinder"));
    m_finder->setClearButtonEnabled(true);
    finderLabel->setBuddy(m_finder);
    m_index = m_engine->indexWidget();
    m_index->setObjectName(QStringLiteral("helpIndex"));
    indexLayout->addWidget(finderLabel);
    indexLayout->addWidget(m_finder);
    indexLayout->addWidget(m_index);
    m_tabs->addTab(indexPage, QStringLiteral("Указатель"));

    auto *searchPage = new QWidget;
    auto *searchLayout = new QVBoxLayout(searchPage);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    QHelpSearchEngine *search = m_engine->searchEngine();
    m_query = search->queryWidget();
    m_query->setObjectName(QStringLiteral("helpSearchQuery"));
    m_results = search->resultWidget();
    m_results->setObjectName(QStringLiteral("helpSearchResults"));
    searchLayout->addWidget(m_query);
    searchLayout->addWidget(m_results);
    m_tabs->addTab(searchPage, QStringLiteral("Поиск"));

    m_browser = new HelpBrowser(*m_engine, this);
    split->addWidget(m_tabs);
    split->addWidget(m_browser);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    split->setSizes({ 240, PageWidth });
    setCentralWidget(split);

    connect(m_contents, &QHelpContentWidget::linkActivated, m_browser,
        [this](const QUrl &url) { m_browser->setSource(url); });
    connect(m_finder, &QLineEdit::textChanged, m_index,
        [this](const QString &text) { m_index->filterIndices(text); });
    connect(m_finder, &QLineEdit::returnPressed, m_index, &QHelpIndexWidget::activateCurrentItem);
    connect(m_index, &QHelpIndexWidget::documentActivated, m_browser,
        [this](const QHelpLink &link) { m_browser->setSource(link.url); });
    // Each keyword of this manual names one page; should one ever name more,
    // the first is shown.
    connect(m_index, &QHelpIndexWidget::documentsActivated, m_browser,
        [this](const QList<QHelpLink> &links) {
            if (!links.isEmpty())
                m_browser->setSource(links.first().url);
        });
    connect(m_query, &QHelpSearchQueryWidget::search, search,
        [this, search] { search->search(m_query->searchInput()); });
    connect(m_results, &QHelpSearchResultWidget::requestShowLink, m_browser,
        [this](const QUrl &url) { m_browser->setSource(url); });
    // The browser tells of a new page before its history has it: source()
    // is still the page before, so the page shown comes from the signal.
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this](const QUrl &url) {
        syncContents(url);
        emit pageShown(url);
    });
    // Built in the background: the page shown before it was ready is marked
    // once it is.
    connect(m_engine->contentModel(), &QHelpContentModel::contentsCreated, this, [this] {
        m_contents->expandToDepth(0);
        fitContents();
        syncContents(m_browser->source());
    });

    auto *bar = addToolBar(QStringLiteral("Переходы"));
    bar->setObjectName(QStringLiteral("helpToolBar"));
    bar->setMovable(false);
    QAction *back = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack),
        QStringLiteral("Назад"), m_browser, &QTextBrowser::backward);
    back->setShortcut(QKeySequence::Back);
    back->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    QAction *forward = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward),
        QStringLiteral("Вперёд"), m_browser, &QTextBrowser::forward);
    forward->setShortcut(QKeySequence::Forward);
    forward->setEnabled(false);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    QAction *home = bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon),
        QStringLiteral("Содержание"), this, [this] { showContents(); });
    home->setObjectName(QStringLiteral("helpHome"));
    bar->addSeparator();
    QAction *larger
        = bar->addAction(QStringLiteral("A+"), m_browser, [this] { m_browser->zoomIn(1); });
    larger->setToolTip(QStringLiteral("Крупнее"));
    larger->setShortcut(QKeySequence::ZoomIn);
    QAction *smaller
        = bar->addAction(QStringLiteral("A−"), m_browser, [this] { m_browser->zoomOut(1); });
    smaller->setToolTip(QStringLiteral("Мельче"));
    smaller->setShortcut(QKeySequence::ZoomOut);
}

void HelpWindow::present(Tab tab)
{
    m_tabs->setCurrentIndex(int(tab));
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void HelpWindow::showContents()
{
    present(Tab::Contents);
    m_browser->setSource(topicUrl(FirstPage));
    m_contents->setFocus();
}

void HelpWindow::showIndex()
{
    present(Tab::Index);
    if (m_browser->source().isEmpty())
        m_browser->setSource(topicUrl(FirstPage));
    m_finder->setFocus();
    m_finder->selectAll();
}

void HelpWindow::showTopic(const QString &page)
{
    present(Tab::Contents);
    const QUrl url = topicUrl(page);
    // A page that the manual lacks gives its first page, not an empty one.
    m_browser->setSource(m_engine->fileData(url.adjusted(QUrl::RemoveFragment)).isEmpty()
            ? topicUrl(FirstPage)
            : url);
}

HelpWindow::Tab HelpWindow::currentTab() const
{
    return Tab(m_tabs->currentIndex());
}

QUrl HelpWindow::currentUrl() const
{
    return m_browser->source();
}

void HelpWindow::syncContents(const QUrl &page)
{
    const QModelIndex at = m_contents->indexOf(page.adjusted(QUrl::RemoveFragment));
    if (at.isValid())
        m_contents->setCurrentIndex(at);
}

void HelpWindow::fitContents()
{
    // The contents as wide as their longest title, the page keeping at least
    // what it had; the window grows for it (within the screen).
    const int wanted = static_cast<QAbstractItemView *>(m_contents)->sizeHintForColumn(0)
        + 2 * m_contents->frameWidth() + m_contents->verticalScrollBar()->sizeHint().width()
        + 2 * m_tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
    const QList<int> sizes = m_split->sizes();
    if (sizes.size() != 2 || sizes[0] >= wanted)
        return;
    const int page = std::max(sizes[1], PageWidth);
    const int grow = wanted + page - sizes[0] - sizes[1];
    if (grow > 0) {
        const QScreen *s = screen();
        const QRect room = s ? s->availableGeometry() : QRect();
        const int frame = frameGeometry().width() - width();
        resize(s ? std::min(width() + grow, room.width() - frame) : width() + grow, height());
        // Grown to the right: still on the screen.
        if (s && frameGeometry().right() > room.right())
            move(std::max(room.left(), room.right() + 1 - frameGeometry().width()), y());
    }
    m_split->setSizes({ wanted, std::max(0, m_split->width() - m_split->handleWidth() - wanted) });
}

} // namespace lexoria
