// The built program run as a child, for what must hold before any window
// exists: help and version, usage errors, and the unregister switch started
// by the system (no message may be shown, so a box would hang the child).
#include "app/qtsettingsstore.h"
#include "lexoria/core/settingskeys.h"
#include "lexoria/version.h"
#include "platform/desktopintegration.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace lexoria;

namespace {

// The macro must expand to a string literal, as it is joined with "/lexoria" at compile time. The
// unregister test also registers this path, so the registration names the same file that is run.
const QString Program = QStringLiteral(LEXORIA_BINARY_DIR "/lexoria");
// A child that shows a window or a message box never ends by itself.
constexpr int ChildTimeoutMs = 20000;

// The defaults stand for a run that failed: an exit code of -1 matches neither the 0 nor the 2
// that the tests expect.
struct Child
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Every file below `folder`, relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    const QDir root(folder);
    // Hidden files are listed too, so a dot file left by the child would not go unnoticed. Folders
    // are not listed: an empty folder counts as nothing.
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(root.relativeFilePath(it.next()));
    // The iterator promises no order; sorting makes the lists comparable.
    files.sort();
    return files;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row, not just once for a test function, so no row sees
    // the files of another.
    void init();

    void answersBeforeAnyWindow_data();
    void answersBeforeAnyWindow();
    void usageErrors_data();
    void usageErrors();
    void unregisterForTheSystem_data();
    void unregisterForTheSystem();

private:
    // Without a display: no platform named and none to connect to.
    Child run(const QStringList &args, bool display = true);
    // These paths are built from m_dir, so they can be used only after init() has set it.
    QString configHome() const { return m_dir->filePath(QStringLiteral("config")); }
    QString dataHome() const { return m_dir->filePath(QStringLiteral("data")); }
    QString settingsFile() const { return configHome() + QStringLiteral("/Quorvane/Lexoria.conf"); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStartup::init()
{
    // Checked first because a program that cannot start would otherwise be reported by run() as
    // one that did not end.
    QVERIFY2(QFileInfo(Program).isExecutable(), qPrintable(Program));
    // The assignment destroys the previous row's folder together with its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const char *sub : { "config", "data", "run" })
        QVERIFY(QDir(m_dir->path()).mkpath(QLatin1String(sub)));
    // A runtime folder must be open to its owner alone. Qt can warn about wider permissions on
    // standard error, which some tests require to be empty.
    QFile::setPermissions(m_dir->filePath(QStringLiteral("run")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Makes no checks itself: callers test `finished` before the exit code, which says nothing about a
// child that did not end.
Child TestStartup::run(const QStringList &args, bool display)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        // All three go, since a value inherited from the session running the tests would give the
        // child a platform or a display after all.
        for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
            env.remove(QLatin1String(name));
    }
    // Keeps the child away from the real settings and registrations of the user, and puts what it
    // writes where the tests look for it.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->filePath(QStringLiteral("run")));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_dir->path());
    process.start(Program, args);
    Child child;
    child.finished = process.waitForFinished(ChildTimeoutMs);
    // After the kill, the second wait lets QProcess take note of the end; the exit status is then
    // a crash and the exit code below becomes -1.
    if (!child.finished) {
        process.kill();
        process.waitForFinished();
    }
    child.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    child.out = process.readAllStandardOutput();
    child.err = process.readAllStandardError();
    return child;
}

void TestStartup::answersBeforeAnyWindow_data()
{
    // The column names and types must match the QFETCH lines of the test function.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("display");
    QTest::addColumn<QString>("expected");

    QTest::newRow("--help") << QStringList { "--help" } << true << "Usage: lexoria [FILE...]";
    QTest::newRow("-h") << QStringList { "-h" } << true << "Usage: lexoria [FILE...]";
    // The line end belongs to the expected text: the test compares only the beginning, and without
    // it a longer version number would pass too.
    QTest::newRow("--version") << QStringList { "--version" } << true
                               << "Lexoria " LEXORIA_VERSION "\n";
    // Qt's own options are the program's words; Qt never sees them.
    QTest::newRow("--version after a Qt option") << QStringList { "--version", "-platform",
        "nosuch" } << true << "Lexoria " LEXORIA_VERSION "\n";
    // A GUI application object cannot be created without a platform, so these rows show that the
    // answer comes before that.
    QTest::newRow("--help without a display")
        << QStringList { "--help" } << false << "Usage: lexoria [FILE...]";
    QTest::newRow("--version without a display")
        << QStringList { "--version" } << false << "Lexoria " LEXORIA_VERSION "\n";
}

void TestStartup::answersBeforeAnyWindow()
{
    QFETCH(QStringList, args);
    QFETCH(bool, display);
    QFETCH(QString, expected);
    const Child child = run(args, display);
    QVERIFY2(child.finished, "the program did not end");
    QCOMPARE(child.exitCode, 0);
    QVERIFY2(QString::fromLocal8Bit(child.out).startsWith(expected), child.out.constData());
    // Also catches warnings that Qt itself would print.
    QCOMPARE(child.err, QByteArray());
    // Nothing of a start happened: no settings, no registration.
    QCOMPARE(filesBelow(configHome()), QStringList());
    QCOMPARE(filesBelow(dataHome()), QStringList());
}

void TestStartup::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("display");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown long option")
        << QStringList { "--bogus" } << true << "unknown option '--bogus'";
    QTest::newRow("unknown short option") << QStringList { "-x" } << true << "unknown option '-x'";
    QTest::newRow("/p without a file") << QStringList { "/p" } << true << "/p needs";
    // Three words follow the switch, file, printer and driver; the fourth, the port, is missing.
    QTest::newRow("/pt without a port")
        << QStringList { "/pt", "f.tlt", "printer", "driver" } << true << "/pt needs";
    QTest::newRow("unknown option without a display")
        << QStringList { "--bogus" } << false << "unknown option '--bogus'";
}

void TestStartup::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(bool, display);
    QFETCH(QString, message);
    const Child child = run(args, display);
    QVERIFY2(child.finished, "the program did not end");
    QCOMPARE(child.exitCode, 2);
    const QString err = QString::fromLocal8Bit(child.err);
    // Nothing may precede the message: for --bogus the error output has to begin with "lexoria:
    // unknown option '--bogus'".
    QVERIFY2(err.startsWith(QStringLiteral("lexoria: ") + message), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("lexoria --help")), qPrintable(err));
    QCOMPARE(child.out, QByteArray());
    QCOMPARE(filesBelow(configHome()), QStringList());
    QCOMPARE(filesBelow(dataHome()), QStringList());
}

void TestStartup::unregisterForTheSystem_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("foreignSibling");

    // The rows vary the order of the two switches, their case and their prefix (slash, one dash,
    // two dashes).
    QTest::newRow("/Unregister /Embedding") << QStringList { "/Unregister", "/Embedding" } << false;
    QTest::newRow("-embedding --unregserver")
        << QStringList { "-embedding", "--unregserver" } << false;
    QTest::newRow("/UNREGISTER /embedding, another program's settings beside")
        << QStringList { "/UNREGISTER", "/embedding" } << true;
}

void TestStartup::unregisterForTheSystem()
{
    QFETCH(QStringList, args);
    QFETCH(bool, foreignSibling);

    // What a normal start leaves: settings in every section kind and the
    // registration for this very executable.
    {
        // The scope ends the store before the child runs, so the two do not work on the file at
        // the same time.
        QtSettingsStore store(settingsFile());
        QVERIFY(store.WriteInt(Settings::Modes, Settings::TerminalMode.name, 0));
        QVERIFY(store.WriteString("Recent File List", "File1", Text { U'/', U'a' }));
    }
    // The same folders that run() passes in the environment, so the child finds what is registered
    // here.
    XdgDesktopIntegration::Options options;
    options.executablePath = Program;
    options.dataHome = dataHome();
    options.configHome = configHome();
    QVERIFY(XdgDesktopIntegration(options).registerApplication());
    // Without this check the test for missing files at the end would pass even if nothing had been
    // registered.
    for (const QString &owned : XdgDesktopIntegration::ownedDataFiles())
        QVERIFY2(QFile::exists(dataHome() + u'/' + owned), qPrintable(owned));
    {
        QFile mimeApps(configHome() + QStringLiteral("/mimeapps.list"));
        QVERIFY(mimeApps.open(QIODevice::ReadOnly));
        QVERIFY(mimeApps.readAll().contains(XdgDesktopIntegration::desktopId));
    }
    // Lies in the same folder as the program's own settings file.
    const QString sibling = configHome() + QStringLiteral("/Quorvane/Other.conf");
    if (foreignSibling) {
        QFile other(sibling);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("[General]\nx=1\n");
    }

    // Runs on the offscreen platform, where a message box would open unseen and wait; the timeout
    // turns that into a failure.
    const Child child = run(args);
    QVERIFY2(child.finished, "the program did not end (did it show a message?)");
    QCOMPARE(child.exitCode, 0);

    QVERIFY(!QFile::exists(settingsFile()));
    // The folder goes exactly when nothing else is in it: with Other.conf beside, both the folder
    // and that file must remain.
    QCOMPARE(QFileInfo::exists(configHome() + QStringLiteral("/Quorvane")), foreignSibling);
    QCOMPARE(QFile::exists(sibling), foreignSibling);
    for (const QString &owned : XdgDesktopIntegration::ownedDataFiles())
        QVERIFY2(!QFile::exists(dataHome() + u'/' + owned), qPrintable(owned));
    // The list may be gone or still there; if it can be opened, it must no longer name the
    // program.
    QFile mimeApps(configHome() + QStringLiteral("/mimeapps.list"));
    if (mimeApps.open(QIODevice::ReadOnly))
        QVERIFY(!mimeApps.readAll().contains(XdgDesktopIntegration::desktopId));
}

// No GUI application is created in the test process, so it needs no display of its own.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_app_startup.moc"
