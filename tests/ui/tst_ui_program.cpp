// Whole runs of the program in this process, through runProgram: the
// command-line forms, a file that does not open, printing, unregistering
// after a normal start, and later starts (the built program as a child)
// handing their files to this run.
#include "helper_printsystem.h"
#include "helper_session.h"

#include "app/commandline.h"
#include "app/texts.h"
#include "lexoria/core/settingskeys.h"
#include "platform/desktopintegration.h"
#include "platform/singleinstance.h"
#include "support/fileiofaults.h"
#include "ui/handoverwait.h"
#include "ui/lexoriaview.h"
#include "program/program.h"
#include "ui/qtfiledialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace lexoria;
using namespace lexoria::testing;

namespace {

const QString Program = QStringLiteral(LEXORIA_BINARY_DIR "/lexoria");
constexpr int WaitMs = 20000;

// What one run left to look at.
struct Outcome
{
    int exitCode = -1;
    bool windowShown = false; // the event loop ran
    QString path; // the document's path when the window closed
    QStringList shown; // every message and question, in order
};

QByteArray cp1251Privet()
{
    return QByteArray("\xEF\xF0\xE8\xE2\xE5\xF2"); // привет
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(root.relativeFilePath(it.next()));
    return files;
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandLineForms_data();
    void commandLineForms();
    void nameThatCannotBeRepresented();
    void fileThatDoesNotOpenEndsTheRun_data();
    void fileThatDoesNotOpenEndsTheRun();
    void printingEndsAfterOpening_data();
    void printingEndsAfterOpening();
    void unregisterAfterNormalStart_data();
    void unregisterAfterNormalStart();
    void secondStartHandsItsFilesOver_data();
    void secondStartHandsItsFilesOver();
    void handedFileWaitsForOpenDialog();
    void exitStoresEverythingInOneReplacement();
    void dismissedKindQuestionCancelsTheOpen_data();
    void dismissedKindQuestionCancelsTheOpen();
    void fileDialogsStartInTheFolderGiven();
    void secondStartWaitsForABusyFirst();
    void secondStartShowsItsWait_data();
    void secondStartShowsItsWait();

private:
    // One run; with a window, `whileRunning` gets it (and decides when the
    // window closes by returning true when done), otherwise it closes at once.
    using WhileRunning = std::function<bool(CMainFrame &, CLexoriaDoc &)>;
    Outcome run(const QList<QByteArray> &args, QList<Prompter::Answer> answers = {},
        WhileRunning whileRunning = {});
    QString file(const QString &name) const { return m_dir->filePath(name); }
    QString settingsFile() const { return QtSettingsStore().fileName(); }
    QString configHome() const { return qEnvironmentVariable("XDG_CONFIG_HOME"); }
    QString dataHome() const { return file(QStringLiteral("data")); }
    std::int32_t stored(const Settings::Key &key)
    {
        return QtSettingsStore().ReadInt(key.section, key.name, -12345);
    }

    // The placement of an earlier run that showed its window, and the check
    // that a run which showed none left it as it was.
    void seedPlacement();
    void verifyPlacementKept();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
    std::function<std::unique_ptr<PrintSystem>()> m_printSystem;
};

namespace {

const std::pair<const Settings::Key *, std::int32_t> SeededPlacement[] = {
    { &Settings::Left, 100 },
    { &Settings::Top, 110 },
    { &Settings::Right, 700 },
    { &Settings::Bottom, 560 },
    { &Settings::SplitterPos, 200 },
    { &Settings::Maximized, 0 },
};

} // namespace

void TestProgram::seedPlacement()
{
    QtSettingsStore store;
    for (const auto &[key, value] : SeededPlacement)
        QVERIFY(store.WriteInt(key->section, key->name, value));
}

void TestProgram::verifyPlacementKept()
{
    for (const auto &[key, value] : SeededPlacement)
        QCOMPARE(stored(*key), value);
}

void TestProgram::initTestCase()
{
    // QSettings takes the configuration folder once per process.
    isolateUserConfig();
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QApplication::setApplicationName(QStringLiteral("Lexoria"));
    QVERIFY2(QFileInfo(Program).isExecutable(), qPrintable(Program));
}

void TestProgram::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir(configHome()).removeRecursively();
    QVERIFY(QDir().mkpath(configHome()));
    QVERIFY(QDir().mkpath(dataHome()));
    QVERIFY(QDir().mkpath(file(QStringLiteral("run"))));
    QFile::setPermissions(file(QStringLiteral("run")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", file(QStringLiteral("run")).toLocal8Bit());
    QVERIFY(writeFile(file(QStringLiteral("a.tlt")), "privet"));
    QVERIFY(writeFile(file(QStringLiteral("b.txt")), cp1251Privet()));
    QVERIFY(writeFile(file(QStringLiteral("-x.tlt")), "minus"));
    // A name with a quote, and the file that cutting at the quote would reach.
    QVERIFY(writeFile(file(QStringLiteral("my\".txt")), cp1251Privet()));
    QVERIFY(writeFile(file(QStringLiteral("my")), "decoy"));
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
}

void TestProgram::cleanup()
{
    QDir::setCurrent(m_oldCwd);
    m_printSystem = {};
}

Outcome TestProgram::run(
    const QList<QByteArray> &args, QList<Prompter::Answer> answers, WhileRunning whileRunning)
{
    ScriptedPrompter prompter(std::move(answers));
    Outcome outcome;
    ProgramHooks hooks;
    hooks.prompter = &prompter;
    hooks.err = nullptr;
    hooks.printSystem = m_printSystem;
    QTimer poll;
    hooks.started = [&](CMainFrame &frame, CLexoriaDoc &doc) {
        outcome.windowShown = true;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&poll, &QTimer::timeout, [&, clock] {
            const bool done = !whileRunning || whileRunning(frame, doc);
            if (!done && clock.elapsed() < WaitMs)
                return;
            poll.stop();
            outcome.path = doc.path();
            frame.close();
            QCoreApplication::quit();
        });
        poll.start(20);
    };
    outcome.exitCode = runProgram(args, hooks);
    for (const ScriptedPrompter::Shown &box : prompter.shown())
        outcome.shown.append(box.text);
    return outcome;
}

void TestProgram::commandLineForms_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QString>("expectedPath"); // relative to the test folder
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");

    // A transliterated file fills the lower pane only; a Cyrillic one is
    // converted at once, immediate conversion being on at a first start.
    QTest::newRow("no file: a new text") << QList<QByteArray> {} << ""
                                         << ""
                                         << "";
    QTest::newRow("relative name") << QList<QByteArray> { "b.txt" } << "b.txt"
                                   << "привет"
                                   << "privet";
    QTest::newRow("name beginning with '-' after '--'")
        << QList<QByteArray> { "--", "-x.tlt" } << "-x.tlt"
        << ""
        << "minus";
    QTest::newRow("two names: the last is the document")
        << QList<QByteArray> { "b.txt", "a.tlt" } << "a.tlt"
        << ""
        << "privet";
    QTest::newRow("a quote inside the name") << QList<QByteArray> { "my\".txt" } << "my\".txt"
                                             << "привет"
                                             << "privet";
    QTest::newRow("/Embedding and /Automation change nothing")
        << QList<QByteArray> { "/Embedding", "a.tlt", "-automation" } << "a.tlt"
        << ""
        << "privet";
}

void TestProgram::commandLineForms()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(QString, expectedPath);
    QFETCH(QString, upper);
    QFETCH(QString, lower);

    QString upperText, lowerText;
    const Outcome outcome = run(args, {}, [&](CMainFrame &frame, CLexoriaDoc &) {
        upperText = frame.upperPane()->toPlainText();
        lowerText = frame.lowerPane()->toPlainText();
        return true;
    });
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(outcome.windowShown);
    QCOMPARE(outcome.shown, QStringList());
    QCOMPARE(outcome.path, expectedPath.isEmpty() ? QString() : file(expectedPath));
    QCOMPARE(upperText, upper);
    QCOMPARE(lowerText, lower);
}

void TestProgram::nameThatCannotBeRepresented()
{
    // A name of bytes that are not UTF-8, on disk: reported as a name that
    // cannot be represented, with its bytes shown, not as a missing file.
    const QByteArray raw = QFile::encodeName(m_dir->path()) + "/bad-\xFF\xFE.tlt";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);

    const Outcome outcome = run({ raw }, { Prompter::Answer::Ok });
    ::unlink(raw.constData()); // QTemporaryDir cannot remove what it cannot name
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY(!outcome.windowShown);
    QCOMPARE(outcome.shown.size(), 1);
    QVERIFY2(outcome.shown[0].contains(QStringLiteral("bad-\\xff\\xfe.tlt")),
        qPrintable(outcome.shown[0]));
    QVERIFY2(outcome.shown[0].contains(QStringLiteral("не может быть представлено")),
        qPrintable(outcome.shown[0]));

    // And the escaping itself: valid UTF-8 stays, the rest is shown by byte.
    QCOMPARE(escapedFileName("a\xD0\xB1\xFF\\\n\xC0\x80"),
        QStringLiteral("aб\\xff\\x5c\\x0a\\xc0\\x80"));
}

void TestProgram::fileThatDoesNotOpenEndsTheRun_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<unsigned>("messageId");

    QTest::newRow("missing file") << QByteArray("missing.tlt") << 61858u;
    QTest::newRow("a folder") << QByteArray("folder.tlt") << 61861u;
}

void TestProgram::fileThatDoesNotOpenEndsTheRun()
{
    QFETCH(QByteArray, name);
    QFETCH(unsigned, messageId);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.tlt")));
    QVERIFY(!QFile::exists(settingsFile()));
    seedPlacement();

    const Outcome outcome = run({ name }, { Prompter::Answer::Ok });
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY(!outcome.windowShown);
    QCOMPARE(
        outcome.shown, QStringList { formatText(messageId, { file(QString::fromLatin1(name)) }) });
    // Ended as a normal run ends, the modes stored; the window, never shown,
    // left the placement of the last run that showed one.
    QCOMPARE(stored(Settings::TerminalMode), 1);
    QCOMPARE(stored(Settings::DirectionCyrLat), 1);
    QCOMPARE(stored(Settings::DirectionLatCyr), 0);
    QCOMPARE(stored(Settings::CurrentTable), 1);
    verifyPlacementKept();
}

void TestProgram::printingEndsAfterOpening_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<bool>("printers");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("pdf"); // where the pages went; empty: nowhere
    QTest::addColumn<QString>("printed");

    const QStringList none;
    // The pane that holds the file is printed: the lower one for a
    // transliterated file, the upper one for a Cyrillic file.
    QTest::newRow("/p of a transliterated file")
        << QList<QByteArray> { "/p", "a.tlt" } << true << none << 0 << "default.pdf"
        << "privet";
    QTest::newRow("/p of a Cyrillic file")
        << QList<QByteArray> { "/p", "b.txt" } << true << none << 0 << "default.pdf"
        << "привет";
    QTest::newRow("-pt: the named printer, driver and port aside")
        << QList<QByteArray> { "-pt", "b.txt", "printer", "driver", "port" } << true << none << 0
        << "printer.pdf"
        << "привет";
    QTest::newRow("-pt of a printer the system lacks")
        << QList<QByteArray> { "-pt", "b.txt", "office", "driver", "port" } << true
        << QStringList { QStringLiteral("Принтер «office» не найден.") } << 1 << QString()
        << QString();
    QTest::newRow("/p without any printer, the dialog declined")
        << QList<QByteArray> { "/p", "a.tlt" } << false << QStringList { text(TXT_NO_PRINTER) } << 1
        << QString() << QString();
    QTest::newRow("/p of a missing file: only why it did not open")
        << QList<QByteArray> { "/p", "gone.tlt" } << true
        << QStringList { formatText(61858, { QStringLiteral("<dir>/gone.tlt") }) } << 1 << QString()
        << QString();
}

void TestProgram::printingEndsAfterOpening()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(bool, printers);
    QFETCH(QStringList, shown);
    QFETCH(int, exitCode);
    QFETCH(QString, pdf);
    QFETCH(QString, printed);
    if (!havePoppler())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    for (QString &s : shown)
        s.replace(QStringLiteral("<dir>"), m_dir->path());
    const QString out = file(QStringLiteral("pdf"));
    QVERIFY(QDir().mkpath(out));
    m_printSystem = [out, printers]() -> std::unique_ptr<PrintSystem> {
        auto system = std::make_unique<PdfPrintSystem>(out);
        system->printers = printers;
        system->known = QStringList { QStringLiteral("printer") };
        system->dialogAnswer = false;
        return system;
    };

    seedPlacement();
    QList<Prompter::Answer> answers;
    for (int i = 0; i < shown.size(); ++i)
        answers.append(Prompter::Answer::Ok);
    const Outcome outcome = run(args, answers);
    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY(!outcome.windowShown);
    QCOMPARE(outcome.shown, shown);
    QCOMPARE(stored(Settings::TerminalMode), 1);
    verifyPlacementKept();

    QStringList made = QDir(out).entryList(QDir::Files);
    QCOMPARE(made, pdf.isEmpty() ? QStringList() : QStringList { pdf });
    if (!pdf.isEmpty())
        QCOMPARE(words(pdfText(out + u'/' + pdf)), QStringList { printed });
}

void TestProgram::unregisterAfterNormalStart_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QStringList>("shown");

    const QStringList done { text(61707) };
    QTest::newRow("/Unregister") << QList<QByteArray> { "/Unregister" } << done;
    QTest::newRow("/unregserver") << QList<QByteArray> { "/unregserver" } << done;
    QTest::newRow("--unregister") << QList<QByteArray> { "--unregister" } << done;
    QTest::newRow("/Unregister /Embedding: nothing shown")
        << QList<QByteArray> { "/Unregister", "/Embedding" } << QStringList {};
}

void TestProgram::unregisterAfterNormalStart()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(QStringList, shown);

    // A normal start with a file: registration, settings of every kind.
    const Outcome normal = run({ "a.tlt" });
    QCOMPARE(normal.exitCode, 0);
    QVERIFY(QFile::exists(settingsFile()));
    QCOMPARE(stored(Settings::TerminalMode), 1);
    for (const QString &owned : XdgDesktopIntegration::ownedDataFiles())
        QVERIFY2(QFile::exists(dataHome() + u'/' + owned), qPrintable(owned));
    QFile mimeApps(configHome() + QStringLiteral("/mimeapps.list"));
    QVERIFY(mimeApps.open(QIODevice::ReadOnly));
    QVERIFY(mimeApps.readAll().contains(XdgDesktopIntegration::desktopId));
    mimeApps.close();

    const Outcome outcome = run(args, { Prompter::Answer::Ok });
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(!outcome.windowShown);
    QCOMPARE(outcome.shown, shown);
    QVERIFY(!QFile::exists(settingsFile()));
    QVERIFY(!QFileInfo::exists(QFileInfo(settingsFile()).absolutePath()));
    for (const QString &owned : XdgDesktopIntegration::ownedDataFiles())
        QVERIFY2(!QFile::exists(dataHome() + u'/' + owned), qPrintable(owned));
    if (mimeApps.open(QIODevice::ReadOnly))
        QVERIFY(!mimeApps.readAll().contains(XdgDesktopIntegration::desktopId));
}

void TestProgram::secondStartHandsItsFilesOver_data()
{
    QTest::addColumn<QStringList>("secondArgs");
    QTest::addColumn<bool>("editFirst"); // unsaved edits in the running window
    QTest::addColumn<QStringList>("expectedRecent"); // newest first, names in the folder

    QTest::newRow("relative name") << QStringList { "a.tlt" } << false << QStringList { "a.tlt" };
    QTest::newRow("name beginning with '-' after '--'")
        << QStringList { "--", "-x.tlt" } << false << QStringList { "-x.tlt" };
    QTest::newRow("two names, in order")
        << QStringList { "b.txt", "a.tlt" } << false << QStringList { "a.tlt", "b.txt" };
    QTest::newRow("unsaved edits: asked first")
        << QStringList { "a.tlt" } << true << QStringList { "a.tlt" };
}

void TestProgram::secondStartHandsItsFilesOver()
{
    QFETCH(QStringList, secondArgs);
    QFETCH(bool, editFirst);
    QFETCH(QStringList, expectedRecent);

    // The second start has folders of its own: had it started a window, it
    // would have registered there and stored its settings there.
    const QString otherConfig = file(QStringLiteral("second-config"));
    const QString otherData = file(QStringLiteral("second-data"));
    QVERIFY(QDir().mkpath(otherConfig) && QDir().mkpath(otherData));

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), otherConfig);
    env.insert(QStringLiteral("XDG_DATA_HOME"), otherData);
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(m_dir->path());
    bool launched = false;
    QStringList recent;

    QList<Prompter::Answer> answers;
    if (editFirst)
        answers.append(Prompter::Answer::No);
    const QString last = file(expectedRecent.first());
    const Outcome outcome = run({}, answers, [&](CMainFrame &frame, CLexoriaDoc &doc) {
        if (!launched) {
            launched = true;
            if (editFirst)
                typeText(frame.upperPane(), QStringLiteral("текст"));
            second.start(Program, secondArgs);
        }
        recent = doc.recentFiles().entries();
        return second.state() == QProcess::NotRunning && doc.path() == last
            && recent.size() == expectedRecent.size();
    });
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished();
        QFAIL("the second start did not end: it showed a window of its own");
    }
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.path, last);
    QStringList expected;
    for (const QString &name : expectedRecent)
        expected.append(file(name));
    QCOMPARE(recent, expected);
    QCOMPARE(outcome.shown,
        editFirst ? QStringList { formatText(61699, { text(TXT_UNTITLED) }) } : QStringList {});
    QCOMPARE(filesBelow(otherConfig), QStringList());
    QCOMPARE(filesBelow(otherData), QStringList());
}

void TestProgram::handedFileWaitsForOpenDialog()
{
    // A file handed over while a dialog of the program is open would replace
    // the text under the user's question; it waits until the dialog closes.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(m_dir->path());
    std::unique_ptr<QDialog> dialog;
    QElapsedTimer sinceHandOver;
    bool pathWhileDialogOpen = false;
    enum { Launch, WaitHandOver, HoldDialog, WaitOpen } stage = Launch;

    const Outcome outcome = run({}, {}, [&](CMainFrame &, CLexoriaDoc &doc) {
        switch (stage) {
        case Launch:
            dialog = std::make_unique<QDialog>();
            dialog->setModal(true);
            dialog->show();
            second.start(Program, { QStringLiteral("a.tlt") });
            stage = WaitHandOver;
            return false;
        case WaitHandOver:
            if (second.state() != QProcess::NotRunning)
                return false;
            sinceHandOver.start();
            stage = HoldDialog;
            return false;
        case HoldDialog:
            pathWhileDialogOpen = pathWhileDialogOpen || !doc.path().isEmpty();
            if (sinceHandOver.elapsed() < 500)
                return false;
            dialog->close();
            stage = WaitOpen;
            return false;
        case WaitOpen:
            return !doc.path().isEmpty();
        }
        return true;
    });
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(stage, WaitOpen);
    QVERIFY2(!pathWhileDialogOpen, "the file opened under the open dialog");
    QCOMPARE(outcome.path, file(QStringLiteral("a.tlt")));
}

void TestProgram::exitStoresEverythingInOneReplacement()
{
    // Each value written on its own would rewrite, sync and re-read the whole
    // settings file: with a large file, minutes.
    Testing::RestoreFileOps restore;
    const Outcome outcome = run({ "a.tlt" }, {}, [&](CMainFrame &, CLexoriaDoc &) {
        Testing::recordFileOps();
        return true;
    });
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(std::count(Testing::g_fileOpsSeen.begin(), Testing::g_fileOpsSeen.end(), "rename"), 1);
    // And it holds what the run stored: the recent file, the modes, the
    // window's split.
    QCOMPARE(QtSettingsStore().ReadString(Settings::RecentFiles, Settings::recentFileName(1), U""),
        QFileInfo(file(QStringLiteral("a.tlt"))).absoluteFilePath().toStdU32String());
    QVERIFY(stored(Settings::TerminalMode) != -12345);
    QVERIFY(stored(Settings::SplitterPos) != -12345);
}

void TestProgram::dismissedKindQuestionCancelsTheOpen_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("opens");

    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("close box") << "close" << false;
    QTest::newRow("No: Cyrillic text") << "no" << true;
}

void TestProgram::dismissedKindQuestionCancelsTheOpen()
{
    // The real message box: a file whose kind the name does not tell.
    QFETCH(QString, how);
    QFETCH(bool, opens);
    QVERIFY(writeFile(file(QStringLiteral("notes.dat")), "privet"));

    QString question;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        question = box->text();
        if (how == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            box->close();
        else
            box->button(QMessageBox::No)->click();
    });
    poll.start(20);

    ProgramHooks hooks;
    hooks.err = nullptr;
    bool windowShown = false;
    QString upper, lower;
    hooks.started = [&](CMainFrame &frame, CLexoriaDoc &) {
        windowShown = true;
        upper = frame.upperPane()->toPlainText();
        lower = frame.lowerPane()->toPlainText();
        QTimer::singleShot(0, [&frame] {
            frame.close();
            QCoreApplication::quit();
        });
    };
    const int exitCode = runProgram(QList<QByteArray> { "notes.dat" }, hooks);
    QCOMPARE(question, QStringLiteral("Это транслитерированный текст?"));
    QCOMPARE(windowShown, opens);
    QCOMPARE(exitCode, opens ? 0 : 1);
    if (opens) {
        // Cyrillic text, converted at once (Latin letters stay as they are).
        QCOMPARE(upper, QStringLiteral("privet"));
        QCOMPARE(lower, QStringLiteral("privet"));
    }
}

void TestProgram::fileDialogsStartInTheFolderGiven()
{
    // The real dialogs: where they start, and the proposed name placed there.
    const QString folder = file(QStringLiteral("docs"));
    QVERIFY(QDir().mkpath(folder));
    QString shownFolder, selected;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        shownFolder = dialog->directory().absolutePath();
        selected = dialog->selectedFiles().value(0);
        dialog->reject();
    });
    QtFileDialogs dialogs;
    poll.start(20);
    QCOMPARE(dialogs.getOpenFileName(folder), QString());
    QCOMPARE(shownFolder, folder);
    poll.start(20);
    QCOMPARE(dialogs.getSaveFileName(folder, QStringLiteral("Безымянный.tlt")), QString());
    QCOMPARE(shownFolder, folder);
    QCOMPARE(selected, folder + QStringLiteral("/Безымянный.tlt"));
}

void TestProgram::secondStartWaitsForABusyFirst()
{
    // This run is busy for longer than any fixed wait would allow; the
    // second start waits, says so, and hands its file over once this run is
    // free, instead of opening a second window on the file.
    constexpr unsigned long BusySeconds = 5;
    const QString otherConfig = file(QStringLiteral("second-config"));
    QVERIFY(QDir().mkpath(otherConfig));
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), otherConfig);
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(m_dir->path());
    bool busyDone = false;
    const Outcome outcome = run({}, {}, [&](CMainFrame &, CLexoriaDoc &doc) {
        if (!busyDone) {
            busyDone = true;
            second.start(Program, { QStringLiteral("a.tlt") });
            second.waitForStarted();
            QThread::sleep(BusySeconds);
        }
        return second.state() == QProcess::NotRunning
            && doc.path() == file(QStringLiteral("a.tlt"));
    });
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished();
        QFAIL("the second start did not end: it showed a window of its own");
    }
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(outcome.path, file(QStringLiteral("a.tlt")));
    const QString err = QString::fromLocal8Bit(second.readAllStandardError());
    QVERIFY2(err.contains(
                 QStringLiteral("busy; waiting for it to open ") + file(QStringLiteral("a.tlt"))),
        qPrintable(err));
    QCOMPARE(filesBelow(otherConfig), QStringList());
}

namespace {

// A running program that is busy: its socket takes connections (the kernel
// queues them) but nobody answers until the test says so.
class BusyFirstInstance
{
public:
    explicit BusyFirstInstance(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (m_fd < 0 || size_t(m_path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_fd, 16) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~BusyFirstInstance()
    {
        end();
        for (const int fd : m_accepted)
            ::close(fd);
    }
    bool listening() const { return m_fd >= 0; }

    // Free at last: takes the request and says it opens the file.
    bool answer()
    {
        for (;;) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return false;
            m_accepted.push_back(fd);
            char buf[64];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 8 && QByteArray(buf, 8) == "LXOPEN01")
                return ::send(fd, "K", 1, MSG_NOSIGNAL) == 1;
        }
    }
    // The program ends without having read a request.
    void end()
    {
        if (m_fd < 0)
            return;
        ::close(m_fd);
        ::unlink(m_path.constData());
        m_fd = -1;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
    std::vector<int> m_accepted;
};

HandOverWaitWindow *visibleWaitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<HandOverWaitWindow *>(w); window && window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

void TestProgram::secondStartShowsItsWait_data()
{
    QTest::addColumn<QString>("then"); // what happens once the window is there
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("ownWindow"); // the second start goes on alone
    QTest::addColumn<QList<QByteArray>>("names"); // the files named to the second start
    const QList<QByteArray> one { "a.tlt" };
    const QList<QByteArray> two { "a.tlt", "b.txt" };
    QTest::newRow("Cancel ends the start") << "cancel" << 1 << false << two;
    QTest::newRow("Escape ends it too") << "escape" << 1 << false << one;
    QTest::newRow("the first takes the file") << "answer" << 0 << false << one;
    QTest::newRow("the first ends: a start of its own") << "end" << 0 << true << one;
}

void TestProgram::secondStartShowsItsWait()
{
    QFETCH(QString, then);
    QFETCH(int, exitCode);
    QFETCH(bool, ownWindow);
    QFETCH(QList<QByteArray>, names);

    // This process is the second start; the first is busy throughout.
    BusyFirstInstance first(InstanceServer::defaultSocketPath());
    QVERIFY(first.listening());
    QElapsedTimer clock;
    QString message;
    qint64 shownAfterMs = -1;
    bool waitWindowAtStart = true;
    bool servesLaterStarts = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        HandOverWaitWindow *window = visibleWaitWindow();
        if (!window)
            return;
        poll.stop();
        shownAfterMs = clock.elapsed();
        message = window->message();
        if (then == QLatin1String("cancel"))
            window->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        else if (then == QLatin1String("escape"))
            QTest::keyClick(window, Qt::Key_Escape);
        else if (then == QLatin1String("answer"))
            QVERIFY(first.answer());
        else
            first.end();
    });
    poll.start(20);

    std::FILE *err = std::tmpfile();
    QVERIFY(err);
    ScriptedPrompter prompter;
    ProgramHooks hooks;
    hooks.prompter = &prompter;
    hooks.err = err;
    bool started = false;
    hooks.started = [&](CMainFrame &frame, CLexoriaDoc &doc) {
        started = true;
        waitWindowAtStart = visibleWaitWindow() != nullptr;
        // Taking the place of the first, this run serves later starts.
        QLocalSocket probe;
        probe.connectToServer(InstanceServer::defaultSocketPath());
        servesLaterStarts = probe.waitForConnected(2000);
        QCOMPARE(doc.path(), file(QStringLiteral("a.tlt")));
        QTimer::singleShot(0, [&frame] {
            frame.close();
            QCoreApplication::quit();
        });
    };
    // Without a window nothing here runs while the start waits: then the
    // first ends after a while, so that the run finishes and the checks fail.
    std::promise<void> finished;
    std::thread watchdog([&first, done = finished.get_future()] {
        if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout)
            first.end();
    });
    clock.start();
    const int exit = runProgram(names, hooks);
    finished.set_value();
    watchdog.join();
    poll.stop();
    std::rewind(err);
    QByteArray errText(4096, '\0');
    errText.resize(qsizetype(std::fread(errText.data(), 1, size_t(errText.size()), err)));
    std::fclose(err);

    QVERIFY2(shownAfterMs >= 0, "no window told of the wait");
    QVERIFY2(shownAfterMs >= HandOverPatienceMs, qPrintable(QString::number(shownAfterMs)));
    QCOMPARE(message,
        QStringLiteral("Lexoria уже запущена, но сейчас занята. Файл %1 откроется в ней, как "
                       "только она освободится.")
            .arg(file(QStringLiteral("a.tlt"))));
    QVERIFY2(errText.contains("busy; waiting for it to open"), errText.constData());
    QCOMPARE(exit, exitCode);
    QCOMPARE(started, ownWindow);
    if (ownWindow) {
        QVERIFY2(!waitWindowAtStart, "the wait window outlived the wait");
        QVERIFY2(servesLaterStarts, "a start of its own that later starts cannot reach");
    }
    QCOMPARE(visibleWaitWindow(), nullptr);
    if (exitCode == 1) {
        // Given up: no window, nothing stored, and each file named was not
        // opened, which the person is told file by file.
        for (const QByteArray &name : std::as_const(names)) {
            const QByteArray line = "gave up waiting; " + file(QString::fromUtf8(name)).toUtf8()
                + " was not opened\n";
            QVERIFY2(errText.contains(line), errText.constData());
        }
        QCOMPARE(filesBelow(configHome()), QStringList());
        QVERIFY(prompter.shown().isEmpty());
    }
}

QTEST_MAIN(TestProgram)
#include "tst_ui_program.moc"
