// The manual's window: contents, index finder, search, and what happens when
// the manual is missing, damaged or newer than the user's copy.
#include "helper_session.h"
#include "ui/helpcontroller.h"
#include "ui/helpwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lexoria;

namespace {

// The manual as the build made it.
const QString BuiltHelp = QStringLiteral(LEXORIA_BINARY_DIR "/help");

// Only the file name, without folder or fragment, so tests can compare with a bare name such as
// "mail.html".
QString page(const QUrl &url)
{
    return url.fileName();
}

// The manual's pages a contents entry and its children lead to.
void collectEntries(QHelpContentItem *item, QList<QHelpContentItem *> &out)
{
    // An entry goes in before its own children, and the item passed in is never added itself. The
    // pointers still belong to the contents model, so the list must not outlive it.
    for (int i = 0; i < item->childCount(); ++i) {
        out.append(item->child(i));
        collectEntries(item->child(i), out);
    }
}

} // namespace

// Drives HelpWindow without the main window. Each test makes its window with open() or
// HelpWindow::create() from a source folder holding lexoria.qhc and lexoria.qch, and the window
// works on a copy under m_cache. Contents, index and search words are filled in the background, so
// tests wait for a model or a signal before they look. The later tests spoil or change either the
// source folder or the copy to see which one is used.
class TestHelpWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void opensOnContents();
    void everyContentsEntryOpensItsPage();
    void contentsShowWholeTitles();
    void placedBesideTheMainWindow_data();
    void placedBesideTheMainWindow();
    void indexFinderFindsTopic_data();
    void indexFinderFindsTopic();
    void searchFindsWordsOfPages();
    void linksBetweenPagesStayInTheWindow();
    void everyLinkAndKeywordLeadsToAPlace();
    void unknownTopicGivesFirstPage();
    void missingOrDamagedManual_data();
    void missingOrDamagedManual();
    void newerManualReplacesTheCopy();
    void damagedCopyIsMadeAgain();
    void installedManualOpens();

private:
    // Null when no window could be made. Calls within one test share m_cache, so a second window
    // meets the copy the first one left; newerManualReplacesTheCopy() depends on that.
    std::unique_ptr<HelpWindow> open(const QStringList &folders = { BuiltHelp });
    std::unique_ptr<QTemporaryDir> m_cache;
};

void TestHelpWindow::init()
{
    // Qt Test calls this before each test function and each data row, so no test starts from
    // another's copy. Assigning deletes the earlier folder with its contents.
    m_cache = std::make_unique<QTemporaryDir>();
    QVERIFY(m_cache->isValid());
}

std::unique_ptr<HelpWindow> TestHelpWindow::open(const QStringList &folders)
{
    QString error;
    auto window = HelpWindow::create(folders, m_cache->filePath("help"), &error);
    // Callers only check for null, so the reason is logged here, or a failed test would not tell
    // it.
    if (!window)
        qWarning("help window not made: %s", qPrintable(error));
    return window;
}

void TestHelpWindow::opensOnContents()
{
    auto window = open();
    QVERIFY(window);
    window->showContents();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QCOMPARE(window->currentTab(), HelpWindow::Tab::Contents);
    QCOMPARE(window->currentUrl(), HelpWindow::topicUrl("index.html"));
    QVERIFY(window->browser()->toPlainText().contains(
        QStringLiteral("Lexoria переводит русский текст из кириллицы в латиницу")));
    // The contents are built in the background; the first page is marked in
    // them once they are there.
    QHelpContentModel *model = window->engine().contentModel();
    QTRY_VERIFY(model->rowCount() > 0);
    QTRY_VERIFY(window->contentsTree()->currentIndex().isValid());
    QCOMPARE(model->contentItemAt(window->contentsTree()->currentIndex())->url(),
        HelpWindow::topicUrl("index.html"));
    // The copy lives in the private folder, not beside the built manual.
    QVERIFY(QFileInfo::exists(m_cache->filePath("help/lexoria.qhc")));
    // absolutePath() drops the collection's file name, while absoluteFilePath() keeps the last
    // part of a folder's path, so both sides name the "help" folder.
    QCOMPARE(QFileInfo(window->engine().collectionFile()).absolutePath(),
        QFileInfo(m_cache->filePath("help")).absoluteFilePath());
}

void TestHelpWindow::everyContentsEntryOpensItsPage()
{
    auto window = open();
    QVERIFY(window);
    window->showContents();
    QHelpContentModel *model = window->engine().contentModel();
    QTRY_VERIFY(model->rowCount() > 0);

    QList<QHelpContentItem *> entries;
    // The walk starts at the first top entry, which is not in the list itself; only what lies
    // below it is opened.
    collectEntries(model->contentItemAt(model->index(0, 0)), entries);
    // Guards the loop below, which would pass without checking anything on an empty list.
    QVERIFY(entries.size() >= 10);
    QSet<QString> pages;
    for (QHelpContentItem *entry : entries) {
        const QModelIndex at = window->contentsTree()->indexOf(entry->url());
        QVERIFY2(at.isValid(), qPrintable(entry->title()));
        // Activated as a click in the contents would.
        emit window->contentsTree()->linkActivated(entry->url());
        QCOMPARE(window->currentUrl(), entry->url());
        // The contents mark the page shown, not the one before it.
        QCOMPARE(model->contentItemAt(window->contentsTree()->currentIndex())->url(), entry->url());
        // A page that does not exist shows as an empty document.
        QCOMPARE(window->browser()->documentTitle(), entry->title());
        // page() drops the fragment, so two entries leading to different places of one file count
        // as one page.
        pages.insert(page(entry->url()));
    }
    // The set drops repeats: equal sizes mean that no two entries share a page.
    QCOMPARE(pages.size(), entries.size());
}

void TestHelpWindow::contentsShowWholeTitles()
{
    auto window = open();
    QVERIFY(window);
    window->showContents();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QHelpContentModel *model = window->engine().contentModel();
    QTRY_VERIFY(model->rowCount() > 0);
    // Widths mean something only once the window is laid out and the tree has its rows, hence the
    // three waits before measuring.
    QTRY_VERIFY(window->contentsTree()->currentIndex().isValid());
    // Every title fits: the widest row is no wider than the tree shows.
    // (QTreeView hides what every item view offers.)
    QAbstractItemView *tree = window->contentsTree();
    // A lower bound too, since a column with nothing in it would also be narrower than the view.
    QVERIFY(tree->sizeHintForColumn(0) > 100);
    QVERIFY2(tree->sizeHintForColumn(0) <= tree->viewport()->width(),
        qPrintable(QStringLiteral("%1 > %2")
                       .arg(tree->sizeHintForColumn(0))
                       .arg(tree->viewport()->width())));
    // The page keeps the larger part.
    QVERIFY(window->browser()->width() >= tree->width());
}

void TestHelpWindow::placedBesideTheMainWindow_data()
{
    QTest::addColumn<QRect>("mainWindow");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("at");
    const QRect screen(0, 0, 1920, 1080);
    // The main window takes x from 100 to 899, so the help starts at 100 + 800 = 900 and ends at
    // 1800, within 1920. The top edges are level.
    QTest::newRow("room on the right")
        << QRect(100, 100, 800, 600) << QSize(900, 640) << screen << QPoint(900, 100);
    // On the right 1800 + 900 would pass 1920; on the left 1000 - 900 = 100 is still on the
    // screen.
    QTest::newRow("room on the left only")
        << QRect(1000, 50, 800, 600) << QSize(900, 640) << screen << QPoint(100, 50);
    // The main window fills the whole width, so neither side has room; below it 400 + 640 = 1040
    // fits in 1080.
    QTest::newRow("room below only")
        << QRect(0, 0, 1920, 400) << QSize(900, 640) << screen << QPoint(0, 400);
    // Edges count from the screen's own corner: 2000 + 800 = 2800, and 2800 + 900 = 3700 is left
    // of this screen's end at 3840. Code that took the width 1920 for the right edge would fail
    // here.
    QTest::newRow("a screen away from the origin")
        << QRect(2000, 100, 800, 600) << QSize(900, 640) << QRect(1920, 0, 1920, 1080)
        << QPoint(2800, 100);
    // No room anywhere: as little of the main window covered as can be,
    // and never off the screen.
    QTest::newRow("no room") << QRect(160, 115, 960, 790) << QSize(960, 640)
                             << QRect(0, 0, 1280, 1024) << QPoint(160, 384);
}

void TestHelpWindow::placedBesideTheMainWindow()
{
    QFETCH(QRect, mainWindow);
    QFETCH(QSize, size);
    QFETCH(QRect, screen);
    QFETCH(QPoint, at);
    // A static function of plain rectangles, so the rows need no real window and do not depend on
    // the screen the test runs on. In the row "no room", right, left, below and above are all too
    // small; y becomes 1024 - 640 = 384, the lowest place that keeps the help on the screen, and x
    // stays at 160.
    const QPoint got = HelpController::placeBeside(mainWindow, size, screen);
    QCOMPARE(got, at);
    QVERIFY(screen.contains(QRect(got, size)));
}

void TestHelpWindow::indexFinderFindsTopic_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("fragment");

    QTest::newRow("GOST table") << "ГОСТ"
                                << "tables.html"
                                << "";
    QTest::newRow("terminal mode, lower case start") << "терминальный"
                                                     << "terminal.html"
                                                     << "";
    QTest::newRow("attachment") << "вложение"
                                << "mail.html"
                                << "";
    // The one row with a fragment: this keyword leads to a place inside its page, not to the top.
    QTest::newRow("filter") << "lexoria-translit"
                            << "commandline.html"
                            << "translit";
    QTest::newRow("word inside a keyword") << "перед печатью"
                                           << "printing.html"
                                           << "";
    QTest::newRow("file kind") << "tlt"
                               << "files.html"
                               << "";
}

void TestHelpWindow::indexFinderFindsTopic()
{
    QFETCH(QString, typed);
    QFETCH(QString, page);
    QFETCH(QString, fragment);

    auto window = open();
    QVERIFY(window);
    window->showIndex();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->currentTab(), HelpWindow::Tab::Index);
    QTRY_COMPARE(QApplication::focusWidget(), window->indexFinder());
    // The keywords come in the background as well; text typed before they are there would find no
    // row to select.
    QTRY_VERIFY(window->engine().indexModel()->rowCount() > 10);

    testing::typeText(window->indexFinder(), typed);
    QCOMPARE(window->indexFinder()->text(), typed);
    // Typing alone has to select a keyword; Return below then opens the selected one.
    QVERIFY(window->indexList()->currentIndex().isValid());
    // The typed text may stand anywhere in the keyword and in any case, so a lower case start
    // still finds a keyword with a capital.
    QVERIFY(
        window->indexList()->currentIndex().data().toString().contains(typed, Qt::CaseInsensitive));
    QTest::keyClick(window->indexFinder(), Qt::Key_Return);
    // The leading :: is needed because the fetched variable page hides the function of that name.
    QTRY_COMPARE(::page(window->currentUrl()), page);
    QCOMPARE(window->currentUrl().fragment(), fragment);
    QVERIFY(!window->browser()->toPlainText().isEmpty());
}

void TestHelpWindow::searchFindsWordsOfPages()
{
    auto window = open();
    QVERIFY(window);
    QHelpSearchEngine *search = window->engine().searchEngine();
    // Made before showContents(), so that the end of the indexing cannot slip by unnoticed.
    // Searching makes sense only after it.
    QSignalSpy indexed(search, &QHelpSearchEngine::indexingFinished);
    window->showContents();
    QVERIFY(indexed.wait(20000));

    // Through the query field, as a user searches.
    QSignalSpy finished(search, &QHelpSearchEngine::searchingFinished);
    window->searchQuery()->setSearchInput(QStringLiteral("почтовая"));
    emit window->searchQuery()->search();
    // The search runs apart from this code, and its results may be read only after the signal.
    QVERIFY(finished.wait(20000));
    QVERIFY(search->searchResultCount() > 0);
    QStringList found;
    for (const QHelpSearchResult &r : search->searchResults(0, search->searchResultCount()))
        found << page(r.url());
    QVERIFY2(found.contains("mail.html"), qPrintable(found.join(' ')));

    // A word no page holds finds nothing.
    window->searchQuery()->setSearchInput(QStringLiteral("гиппопотам"));
    emit window->searchQuery()->search();
    // The spy already holds the first search, but wait() returns true only for a new signal, so
    // the old results are not read here.
    QVERIFY(finished.wait(20000));
    QCOMPARE(search->searchResultCount(), 0);
}

void TestHelpWindow::linksBetweenPagesStayInTheWindow()
{
    auto window = open();
    QVERIFY(window);
    window->showContents();
    // The link from the contents page to the page on the filter.
    QHelpContentModel *model = window->engine().contentModel();
    // The contents must be there first, because the entry marked in them is checked after the
    // click.
    QTRY_VERIFY(model->rowCount() > 0);
    // The address is relative, as a page writes it; the window has to resolve it to the full topic
    // address.
    emit window->browser()->anchorClicked(QUrl("commandline.html"));
    QCOMPARE(window->currentUrl(), HelpWindow::topicUrl("commandline.html"));
    QCOMPARE(model->contentItemAt(window->contentsTree()->currentIndex())->url(),
        HelpWindow::topicUrl("commandline.html"));
    QVERIFY(window->browser()->toPlainText().contains("lexoria-translit"));
    window->browser()->backward();
    QCOMPARE(window->currentUrl(), HelpWindow::topicUrl("index.html"));
}

void TestHelpWindow::everyLinkAndKeywordLeadsToAPlace()
{
    auto window = open();
    QVERIFY(window);
    QHelpEngine &engine = window->engine();
    // True when the engine has data for the page and, if the address has a fragment, the page
    // holds a name or id equal to it. For commandline.html#translit, the bytes of commandline.html
    // must contain name="translit" or id="translit".
    const auto leadsSomewhere = [&](const QUrl &url) {
        // The fragment is no part of the file's address, so it is taken off before the lookup.
        const QByteArray page = engine.fileData(url.adjusted(QUrl::RemoveFragment));
        if (page.isEmpty())
            return false;
        const QString anchor = url.fragment();
        return anchor.isEmpty() || page.contains("name=\"" + anchor.toUtf8() + '"')
            || page.contains("id=\"" + anchor.toUtf8() + '"');
    };

    // The list comes from the manual's files and not from its contents, so a page that no contents
    // entry leads to is checked too.
    const QList<QUrl> pages = engine.files(
        QStringLiteral("io.github.quorvane.lexoria"), QString(), QStringLiteral("html"));
    QVERIFY(pages.size() >= 10);
    // Takes each href in double quotes, whatever tag it stands in.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    int links = 0;
    for (const QUrl &page : pages) {
        const QString html = QString::fromUtf8(engine.fileData(page));
        for (auto it = href.globalMatch(html); it.hasNext();) {
            // Resolved against the page that holds the link, so a bare "#name" means a place in
            // that same page. An address outside the manual has no data in the engine and fails
            // the check.
            const QUrl target = page.resolved(QUrl(it.next().captured(1)));
            QVERIFY2(
                leadsSomewhere(target), qPrintable(page.fileName() + " -> " + target.toString()));
            ++links;
        }
    }
    // Shows that the pattern matched at all; without it a change in how the pages are written
    // could leave nothing checked.
    QVERIFY(links > 10);

    QHelpIndexModel *index = engine.indexModel();
    QTRY_VERIFY(index->rowCount() > 10);
    for (const QString &keyword : index->stringList()) {
        // One keyword may lead to several places; there has to be at least one, and each must
        // exist.
        const QList<QHelpLink> docs = engine.documentsForKeyword(keyword);
        QVERIFY2(!docs.isEmpty(), qPrintable(keyword));
        for (const QHelpLink &doc : docs)
            QVERIFY2(leadsSomewhere(doc.url), qPrintable(keyword + " -> " + doc.url.toString()));
    }
}

void TestHelpWindow::unknownTopicGivesFirstPage()
{
    auto window = open();
    QVERIFY(window);
    // Another page first, so that index.html below is the answer to the unknown name and not just
    // the page the window started on.
    window->showTopic("terminal.html");
    QCOMPARE(page(window->currentUrl()), QStringLiteral("terminal.html"));
    window->showTopic("no-such-page.html");
    QCOMPARE(window->currentUrl(), HelpWindow::topicUrl("index.html"));
}

void TestHelpWindow::missingOrDamagedManual_data()
{
    // What becomes of lexoria.qhc in the source folder: a null array makes no file, an empty one
    // an empty file, "copy" takes the built collection, and other bytes are written as they are.
    // withPages says whether the intact lexoria.qch lies beside it.
    QTest::addColumn<QByteArray>("collection");
    QTest::addColumn<bool>("withPages");

    QTest::newRow("no collection") << QByteArray() << false;
    QTest::newRow("collection of garbage") << QByteArray(4096, 'x') << true;
    // Empty but not null, which is how the test tells this row from "no collection".
    QTest::newRow("empty collection") << QByteArray("") << true;
    QTest::newRow("collection without its pages") << QByteArray("copy") << false;
}

void TestHelpWindow::missingOrDamagedManual()
{
    QFETCH(QByteArray, collection);
    QFETCH(bool, withPages);

    QTemporaryDir folder;
    const QString qhc = folder.filePath("lexoria.qhc");
    if (collection == "copy") {
        QVERIFY(QFile::copy(BuiltHelp + "/lexoria.qhc", qhc));
    } else if (!collection.isNull()) {
        // Closed at the end of this block, so the bytes are on disk before create() reads the
        // file.
        QFile f(qhc);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(collection);
    }
    if (withPages)
        QVERIFY(QFile::copy(BuiltHelp + "/lexoria.qch", folder.filePath("lexoria.qch")));

    QString error;
    // Called directly and not through open(), because the message itself is checked: a failure
    // must give both no window and a reason.
    auto window = HelpWindow::create({ folder.path() }, m_cache->filePath("help"), &error);
    QVERIFY(!window);
    QVERIFY(!error.isEmpty());
}

void TestHelpWindow::newerManualReplacesTheCopy()
{
    // A manual of our own that can be changed: the built one, copied.
    QTemporaryDir folder;
    for (const char *name : { "lexoria.qhc", "lexoria.qch" })
        QVERIFY(QFile::copy(BuiltHelp + '/' + name, folder.filePath(name)));
    {
        // The window goes at the end of the block, so no engine still holds the copy when it is
        // opened again below.
        auto window = open({ folder.path() });
        QVERIFY(window);
    }
    // The copy notes what it was made from; mark it so that a kept copy shows.
    const QString copy = m_cache->filePath("help/lexoria.qhc");
    {
        // Opens the copy itself, not the source, so the mark is lost as soon as the copy is
        // replaced.
        QHelpEngineCore core(copy);
        QVERIFY(core.setupData());
        QVERIFY(core.setCustomValue("testMark", 1));
    }
    {
        // The source has not changed, so the copy must be kept, and the mark with it.
        auto window = open({ folder.path() });
        QVERIFY(window);
        QCOMPARE(window->engine().customValue("testMark").toInt(), 1);
    }
    // A rebuilt or reinstalled manual: a new time on the collection.
    QFile qhc(folder.filePath("lexoria.qhc"));
    QVERIFY(qhc.open(QIODevice::ReadWrite));
    // Only the time changes, not the bytes, so nothing else can cause the new copy. A whole minute
    // ahead differs even where file times are coarse. The file has to be open for setFileTime().
    QVERIFY(qhc.setFileTime(
        QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    qhc.close();
    auto window = open({ folder.path() });
    QVERIFY(window);
    // No mark means the copy was made again; opening a page then shows that the new copy works.
    QVERIFY(!window->engine().customValue("testMark").isValid());
    window->showTopic("tables.html");
    QVERIFY(window->browser()->toPlainText().contains("ГОСТ"));
}

void TestHelpWindow::damagedCopyIsMadeAgain()
{
    // init() leaves an empty cache folder, so the subfolder must exist before a file can be opened
    // in it.
    QVERIFY(QDir().mkpath(m_cache->filePath("help")));
    QFile copy(m_cache->filePath("help/lexoria.qhc"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    // A .qhc file is an SQLite database, and these bytes are not one. The source is intact here,
    // unlike in missingOrDamagedManual(), so the window must open all the same.
    copy.write(QByteArray(2048, '\0'));
    copy.close();

    auto window = open();
    QVERIFY(window);
    window->showContents();
    QCOMPARE(window->currentUrl(), HelpWindow::topicUrl("index.html"));
    QVERIFY(!window->browser()->toPlainText().isEmpty());
}

void TestHelpWindow::installedManualOpens()
{
    QTemporaryDir prefix;
    QProcess install;
    // Runs the real install step from the build folder, for the "help" component alone and into a
    // temporary prefix, so the manual has to be built beforehand.
    install.start(QStringLiteral(LEXORIA_CMAKE_COMMAND),
        { "--install", LEXORIA_BINARY_DIR, "--prefix", prefix.path(), "--component", "help" });
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    const QString installed = prefix.filePath("share/lexoria/help");
    for (const char *name : { "lexoria.qhc", "lexoria.qch" })
        QVERIFY(QFileInfo(installed + '/' + name).isFile());

    auto window = open({ installed });
    QVERIFY(window);
    window->showTopic("keys.html");
    QVERIFY(window->browser()->toPlainText().contains("Shift+F1"));
    // Read through the private copy, not in the installed folder.
    QVERIFY(!window->engine().collectionFile().startsWith(prefix.path()));
    // Still just the two installed files, hidden ones counted: reading the manual must add nothing
    // beside it, as the installed folder may not be writable for the user.
    QCOMPARE(
        QDir(installed).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

// Runs the private slots in the order they are declared; init() and the slots ending in _data are
// called for the tests and are not tests themselves.
QTEST_MAIN(TestHelpWindow)
#include "tst_ui_help.moc"
