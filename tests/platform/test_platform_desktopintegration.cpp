/*
 * Tests how a program is registered with an XDG desktop: the files put below a data folder, the
 * default application line in mimeapps.list, the quoting of the Exec line, the session bus checks
 * and the atomic file writing. The fixture points the data and configuration folders into a
 * temporary directory, where tests register, compare bytes or whole file trees, and unregister.
 * Text rules are checked by tables of input and expected output, write failures by faults injected
 * into the file operation table. Environment variables and that table belong to the whole process,
 * so tests that change them put them back.
 */
#include "platform/desktopintegration.h"
#include "platform/fileio.h"
#include "support/fileiofaults.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

#include <sys/stat.h>

namespace lexoria {
namespace {

using Internal::withDefaultApplication;
using Internal::withoutDefaultApplication;

// Built on the first call and then shared, because a process may have only one QCoreApplication.
// The application keeps referring to argc and argv, so they are static as well and declared ahead
// of it.
QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "test_platform_desktopintegration";
    static char *argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    return app;
}

// A file that is missing or cannot be opened reads as empty, so a test that must tell a missing
// file from an empty one asks QFileInfo::exists instead.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, so tests can name deep paths directly. A failed assertion
// leaves only this function: the failure is recorded, but the calling test runs on.
void writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
}

// Looks along the PATH. The desktop tools are optional on a test machine, and checks that need one
// are left out where it is missing.
bool haveTool(const char *name)
{
    return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty();
}

// Every file below `root`, relative path -> contents.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    // Hidden and system entries are listed too, so a stray dot file shows up as a difference. The
    // map sorts by path, which makes two snapshots comparable whatever order the folders were read
    // in.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), readAll(path));
    }
    return files;
}

// Googletest builds a new fixture object for each test, so each starts with its own empty folder,
// and neither the data nor the configuration folder exists until something writes there.
class DesktopRegistration : public testing::Test
{
protected:
    void SetUp() override
    {
        application();
        ASSERT_TRUE(m_dir.isValid());
        // The blank in the path is deliberate: it forces the Exec line into its quoted form. No
        // program has to exist there for the registration to be written.
        m_options.executablePath = QStringLiteral("/opt/Lexoria 1.0/bin/lexoria");
        m_options.dataHome = m_dir.filePath(QStringLiteral("data"));
        m_options.configHome = m_dir.filePath(QStringLiteral("config"));
        m_mimeApps = m_options.configHome + QStringLiteral("/mimeapps.list");
    }

    QString data(const QString &relative) const
    {
        return m_options.dataHome + QLatin1Char('/') + relative;
    }

    // What xdg-mime, reading only our temporary folders, reports as the
    // default application of the document type.
    QByteArray queriedDefault() const
    {
        QProcess query;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_options.configHome);
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_options.dataHome);
        // The search paths point at a folder that is never created. Leaving them unset would not
        // do, as the XDG defaults would then bring in the machine's own folders.
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_dir.filePath(QStringLiteral("none")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), m_dir.filePath(QStringLiteral("none")));
        // A desktop named in the environment can send xdg-mime to that desktop's own way of
        // looking up defaults, so the names are taken out.
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("DE"));
        query.setProcessEnvironment(env);
        query.start(QStringLiteral("xdg-mime"),
            { QStringLiteral("query"), QStringLiteral("default"),
                QLatin1String(XdgDesktopIntegration::mimeType) });
        query.waitForFinished(10000);
        // The tool ends its answer with a line feed, which is trimmed so that callers can compare
        // the bare desktop file name. A tool that did not start leaves this empty.
        return query.readAllStandardOutput().trimmed();
    }

    // Removes the folder and all that was registered below it when the fixture is destroyed.
    QTemporaryDir m_dir;
    XdgDesktopIntegration::Options m_options;
    QString m_mimeApps;
};

TEST_F(DesktopRegistration, WritesEveryFileAndTheDefault)
{
    XdgDesktopIntegration integration(m_options);
    ASSERT_TRUE(integration.registerApplication());

    // QFileInfo gives size 0 for a file that does not exist, so this one check catches both a
    // missing and an empty file.
    for (const QString &file : XdgDesktopIntegration::ownedDataFiles())
        EXPECT_GT(QFileInfo(data(file)).size(), 0) << file.toStdString();

    const QByteArray entry = readAll(data(QStringLiteral("applications/lexoria.desktop")));
    // The line feeds at both ends pin the whole line. %F stays outside the quotes, since a field
    // code is not to be used inside a quoted argument.
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/Lexoria 1.0/bin/lexoria\" %F\n")) << entry.data();
    EXPECT_TRUE(entry.contains("\nMimeType=application/x-lexoria-document;\n"));
    // There was no mimeapps.list before, so the file must hold exactly the new group and its one
    // line, without a blank line in front.
    EXPECT_EQ(readAll(m_mimeApps),
        QByteArray("[Default Applications]\n"
                   "application/x-lexoria-document=lexoria.desktop;\n"));

    if (haveTool("desktop-file-validate")) {
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"),
            { data(QStringLiteral("applications/lexoria.desktop")) });
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().data();
    }
    // The files read here are made by update-mime-database out of the installed package, so they
    // can be expected only where that tool exists.
    if (haveTool("update-mime-database")) {
        // The package went through the real database compiler.
        const QByteArray type
            = readAll(data(QStringLiteral("mime/application/x-lexoria-document.xml")));
        EXPECT_TRUE(type.contains("Lexoria Document"));
        // A globs2 line reads weight, type, glob and then optional flags. The line feed directly
        // after the glob shows that no flag for case-sensitive matching was set.
        EXPECT_TRUE(readAll(data(QStringLiteral("mime/globs2")))
                        .contains("application/x-lexoria-document:*.tlt\n"))
            << "the glob must match any case (*.TLT too)";
    }
    if (haveTool("xdg-mime")) {
        EXPECT_EQ(queriedDefault(), QByteArray("lexoria.desktop"));
    }
}

TEST_F(DesktopRegistration, SecondRegistrationChangesNothing)
{
    XdgDesktopIntegration integration(m_options);
    ASSERT_TRUE(integration.registerApplication());
    const auto dataBefore = snapshot(m_options.dataHome);
    const auto configBefore = snapshot(m_options.configHome);
    // A file replaced by renaming a new one over it has the same bytes but another inode. The
    // inode number therefore shows a needless rewrite that the two snapshots cannot.
    struct stat before;
    ASSERT_EQ(
        ::stat(QFile::encodeName(data(QStringLiteral("applications/lexoria.desktop"))).constData(),
            &before),
        0);

    // Finding everything in place already still counts as success.
    ASSERT_TRUE(integration.registerApplication());
    EXPECT_EQ(snapshot(m_options.dataHome), dataBefore);
    EXPECT_EQ(snapshot(m_options.configHome), configBefore);
    struct stat after;
    ASSERT_EQ(
        ::stat(QFile::encodeName(data(QStringLiteral("applications/lexoria.desktop"))).constData(),
            &after),
        0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten although unchanged";

    // Another executable path is a change: the entry follows the program.
    m_options.executablePath = QStringLiteral("/usr/bin/lexoria");
    // This path has no character that needs quoting, so the rewritten Exec line must come without
    // quotes.
    ASSERT_TRUE(XdgDesktopIntegration(m_options).registerApplication());
    EXPECT_TRUE(readAll(data(QStringLiteral("applications/lexoria.desktop")))
                    .contains("\nExec=/usr/bin/lexoria %F\n"));
}

TEST_F(DesktopRegistration, KeepsTheUsersOwnDefault)
{
    // The sample mixes what an edit could easily disturb: a second group, a blank line, a comment,
    // and values with and without a closing semicolon. It is compared byte for byte after each
    // step.
    const QByteArray users = "[Added Associations]\n"
                             "text/plain=kate.desktop;\n"
                             "\n"
                             "[Default Applications]\n"
                             "# chosen by hand\n"
                             "application/x-lexoria-document=org.kde.kate.desktop;\n"
                             "text/plain=kate.desktop\n";
    writeAll(m_mimeApps, users);
    XdgDesktopIntegration integration(m_options);
    ASSERT_TRUE(integration.registerApplication());
    EXPECT_EQ(readAll(m_mimeApps), users);
    // The default names another program, so unregistering has nothing of ours to remove and must
    // leave the line alone.
    ASSERT_TRUE(integration.unregisterApplication());
    EXPECT_EQ(readAll(m_mimeApps), users);
}

TEST_F(DesktopRegistration, UnregisterLeavesNothingBehind)
{
    // Things of the user's that must survive both steps unchanged.
    writeAll(data(QStringLiteral("applications/editor.desktop")), "[Desktop Entry]\nName=E\n");
    // This icon shares the hicolor folder with the registered one, so the clean-up may remove only
    // the branch that it has emptied.
    writeAll(data(QStringLiteral("icons/hicolor/48x48/apps/editor.png")), "png");
    const QByteArray users = "[Default Applications]\ntext/plain=editor.desktop;\n";
    writeAll(m_mimeApps, users);
    const auto dataBefore = snapshot(m_options.dataHome);

    XdgDesktopIntegration integration(m_options);
    ASSERT_TRUE(integration.registerApplication());
    // Shows that registration did change the file; without this, the equality after unregistering
    // could hold simply because nothing had ever been written.
    EXPECT_NE(readAll(m_mimeApps), users);
    ASSERT_TRUE(integration.unregisterApplication());

    EXPECT_EQ(readAll(m_mimeApps), users);
    const auto dataAfter = snapshot(m_options.dataHome);
    // Runs over the earlier files only, because the later snapshot may also hold caches that did
    // not exist before.
    for (auto it = dataBefore.begin(); it != dataBefore.end(); ++it)
        EXPECT_EQ(dataAfter.value(it.key()), it.value()) << it.key().toStdString();
    // What is left beyond the user's files are the caches the desktop tools
    // rebuilt, and none of them knows Lexoria any more.
    for (auto it = dataAfter.begin(); it != dataAfter.end(); ++it) {
        // File names are searched in any case, contents only for the lower-case spelling, which
        // the desktop file name and the document type both use.
        EXPECT_FALSE(it.key().contains(QLatin1String("lexoria"), Qt::CaseInsensitive))
            << it.key().toStdString();
        EXPECT_FALSE(it.value().contains("lexoria")) << it.key().toStdString();
    }
    // Snapshots list files and not folders, so an empty folder left behind has to be looked for by
    // itself.
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("icons/hicolor/scalable"))));
    EXPECT_TRUE(QFileInfo::exists(data(QStringLiteral("icons/hicolor/48x48/apps/editor.png"))));

    // A configuration that held nothing but our default goes with it.
    QFile::remove(m_mimeApps);
    ASSERT_TRUE(integration.registerApplication());
    ASSERT_TRUE(integration.unregisterApplication());
    EXPECT_FALSE(QFileInfo::exists(m_mimeApps));
    // Unregistering what is not registered is no failure.
    EXPECT_TRUE(integration.unregisterApplication());
}

TEST_F(DesktopRegistration, AnInstallationTheDesktopKnowsWritesNothing)
{
    // An installation prefix: the program in bin/, its desktop files in share/.
    const QString prefix = m_dir.filePath(QStringLiteral("usr"));
    writeAll(prefix + QStringLiteral("/bin/lexoria"), "program");
    writeAll(prefix + QStringLiteral("/share/applications/lexoria.desktop"), "[Desktop Entry]\n");
    writeAll(prefix + QStringLiteral("/share/mime/packages/lexoria.xml"), "<mime-info/>\n");
    writeAll(m_dir.filePath(QStringLiteral("tree/lexoria")), "program");
    // The link lies outside the prefix, with no share folder belonging to it. The row that starts
    // the program through it can only be recognised by following the link to bin/lexoria.
    QFile::link(prefix + QStringLiteral("/bin/lexoria"), m_dir.filePath(QStringLiteral("link")));
    // This data folder exists but holds no desktop files, so a row that lists it alone must count
    // as not installed.
    const QString otherShare = m_dir.filePath(QStringLiteral("other/share"));
    QDir().mkpath(otherShare);
    const struct
    {
        const char *name;
        QString program;
        QStringList dataDirs;
        // Tells whether the desktop already finds this very program through dataDirs. The build
        // tree row lists the prefix's share folder and is still false, because those desktop files
        // belong to another copy of the program.
        bool installed;
    } rows[] = {
        { "package", prefix + QStringLiteral("/bin/lexoria"), { otherShare, prefix + "/share" },
            true },
        { "through a link", m_dir.filePath(QStringLiteral("link")), { prefix + "/share" }, true },
        { "data folder written unclean", prefix + QStringLiteral("/bin/lexoria"),
            { prefix + QStringLiteral("/bin/../share/") }, true },
        { "private prefix", prefix + QStringLiteral("/bin/lexoria"), { otherShare }, false },
        { "build tree", m_dir.filePath(QStringLiteral("tree/lexoria")),
            { m_dir.filePath(QStringLiteral("share")), prefix + "/share" }, false },
    };
    for (const auto &row : rows) {
        // The checks below ask whether these folders and files exist at all, so each row must
        // start without what an earlier one wrote.
        QDir(m_options.dataHome).removeRecursively();
        QDir(m_options.configHome).removeRecursively();
        // The row's changes go into a copy; m_options keeps the folders that data() and the checks
        // below rely on.
        XdgDesktopIntegration::Options options = m_options;
        options.executablePath = row.program;
        options.dataDirs = row.dataDirs;
        XdgDesktopIntegration integration(options);
        EXPECT_EQ(integration.installedForTheDesktop(), row.installed) << row.name;
        ASSERT_TRUE(integration.registerApplication()) << row.name;
        // Asks for the data folder itself: for an installed program not even an empty folder may
        // be created. The two rows that are not installed must create it, which shows that
        // registration really ran.
        EXPECT_EQ(QFileInfo::exists(m_options.dataHome), !row.installed) << row.name;
        EXPECT_EQ(QFileInfo::exists(m_mimeApps), !row.installed) << row.name;
        // Unregistering takes away what this start wrote, and only that.
        ASSERT_TRUE(integration.unregisterApplication()) << row.name;
        for (const QString &file : XdgDesktopIntegration::ownedDataFiles())
            EXPECT_FALSE(QFileInfo::exists(data(file))) << row.name << " " << file.toStdString();
        EXPECT_FALSE(QFileInfo::exists(m_mimeApps)) << row.name;
        // The installation's own entry has the same file name as the one written for the user, yet
        // unregistering must not reach into the prefix.
        EXPECT_TRUE(
            QFileInfo::exists(prefix + QStringLiteral("/share/applications/lexoria.desktop")));
    }
}

TEST(DesktopExecQuoting, ArgumentsAsTheDesktopEntryRulesSay)
{
    struct Row
    {
        const char *name;
        QString path;
        QString execValue; // as it appears after "Exec=" in the file
    };
    // Two layers add up here, and the C++ literal doubles each backslash once more. For a path
    // with one backslash, quoting makes it two and the desktop string rule four, written as eight
    // in the source. A dollar sign gets one backslash from quoting, which the second layer
    // doubles. A percent sign is doubled without needing quotes, and a single quote needs quotes
    // but no backslash.
    const Row rows[] = {
        { "plain", QStringLiteral("/usr/bin/lexoria"), QStringLiteral("/usr/bin/lexoria") },
        { "space", QStringLiteral("/opt/my apps/lexoria"),
            QStringLiteral("\"/opt/my apps/lexoria\"") },
        { "percent", QStringLiteral("/opt/100%/lexoria"), QStringLiteral("/opt/100%%/lexoria") },
        { "dollar and backtick", QStringLiteral("/opt/$x`y`/lexoria"),
            QStringLiteral("\"/opt/\\\\$x\\\\`y\\\\`/lexoria\"") },
        { "double quote", QStringLiteral("/opt/a\"b/lexoria"),
            QStringLiteral("\"/opt/a\\\\\"b/lexoria\"") },
        { "backslash", QStringLiteral("/opt/a\\b/lexoria"),
            QStringLiteral("\"/opt/a\\\\\\\\b/lexoria\"") },
        { "single quote", QStringLiteral("/opt/it's/lexoria"),
            QStringLiteral("\"/opt/it's/lexoria\"") },
        { "cyrillic", QStringLiteral("/home/u/Программы/lexoria"),
            QStringLiteral("/home/u/Программы/lexoria") },
    };
    for (const Row &row : rows) {
        // Quoting comes first and string escaping second, because a reader of the file undoes them
        // the other way round. Swapped, the backslashes that quoting adds would not be doubled.
        EXPECT_EQ(
            Internal::escapeDesktopString(Internal::quoteExecArgument(row.path)), row.execValue)
            << row.name;
    }
}

// The session bus is where a global menu lives: with its address, or with
// the user's bus in the runtime folder, the menu bar may go there; with
// neither it stays in the window without asking.
TEST_F(DesktopRegistration, AGlobalMenuOnlyWhereASessionBusIs)
{
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    struct Row
    {
        const char *name;
        const char *address; // nullptr: not set
        bool runtimeSet;
        bool userBus;
        bool expected;
    };
    // The rows keep an empty address apart from an unset one, and both count as no bus. A runtime
    // folder counts only when it has an entry named bus.
    const Row rows[] = {
        { "address", "unix:path=/run/user/1000/bus", false, false, true },
        { "user bus", nullptr, true, true, true },
        { "address and user bus", "unix:abstract=/tmp/dbus-x", true, true, true },
        { "runtime folder without a bus", nullptr, true, false, false },
        { "empty address, no runtime folder", "", false, false, false },
        { "nothing", nullptr, false, false, false },
    };
    const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    // qgetenv returns an empty array both for an unset and for an empty variable, so whether each
    // was set is remembered separately.
    const bool hadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    // Made once, before the environment changes, so the expected answers come out only if each
    // call looks at the environment anew.
    XdgDesktopIntegration integration(m_options);
    for (const Row &row : rows) {
        if (row.address)
            qputenv("DBUS_SESSION_BUS_ADDRESS", row.address);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (row.runtimeSet)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        // The file stays on disk from one row to the next, so rows without a bus must remove it. A
        // plain empty file is enough for the expected answer, as nothing listens there.
        QFile bus(runtime + QStringLiteral("/bus"));
        if (row.userBus)
            ASSERT_TRUE(bus.open(QIODevice::WriteOnly));
        else
            bus.remove();
        EXPECT_EQ(integration.mayShowGlobalMenu(), row.expected) << row.name;
    }
    // Later tests in this process see the same environment, so a variable that was unset is unset
    // again and not left behind empty.
    hadAddress ? qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress)
               : qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    hadRuntime ? qputenv("XDG_RUNTIME_DIR", savedRuntime) : qunsetenv("XDG_RUNTIME_DIR");
}

// The session bus is asked for (and so may be started) only where it can be
// reached or started: its address, the user's bus, or a dbus-launch on the
// PATH. Where it cannot, the toolkit is kept from trying, and the programs
// started later find the address as it was (unset or empty).
TEST_F(DesktopRegistration, ASessionBusIsTriedOnlyWhereOneCanBeHad)
{
    const QString runtime = m_dir.filePath(QStringLiteral("busruntime"));
    const QString tools = m_dir.filePath(QStringLiteral("bustools"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QDir().mkpath(tools));
    struct Row
    {
        const char *name;
        const char *address; // nullptr: not set
        bool userBus;
        bool launcher; // a dbus-launch on the PATH
        bool expected;
    };
    const Row rows[] = {
        { "address", "unix:path=/run/user/1000/bus", false, false, true },
        { "user bus", nullptr, true, false, true },
        { "a launcher only", nullptr, false, true, true },
        { "nothing", nullptr, false, false, false },
        { "empty address, nothing else", "", false, false, false },
    };
    const char *names[] = { "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "PATH" };
    // An empty optional means the variable was unset, which a plain byte array could not tell from
    // a variable set to nothing.
    QList<std::optional<QByteArray>> saved;
    for (const char *name : names)
        saved.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    XdgDesktopIntegration integration(m_options);
    // The runtime folder is set for all rows, so only the bus file in it makes the difference. The
    // PATH is cut down to the test's own folder to keep a dbus-launch of the machine from being
    // found.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("PATH", QFile::encodeName(tools));
    for (const Row &row : rows) {
        if (row.address)
            qputenv("DBUS_SESSION_BUS_ADDRESS", row.address);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QFile bus(runtime + QStringLiteral("/bus"));
        if (row.userBus)
            ASSERT_TRUE(bus.open(QIODevice::WriteOnly));
        else
            bus.remove();
        QFile launcher(tools + QStringLiteral("/dbus-launch"));
        if (row.launcher) {
            ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
            // The script would fail if run, yet the row expects true: being found on the PATH with
            // its execute bit set is what counts.
            launcher.write("#!/bin/sh\nexit 1\n");
            launcher.close();
            launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            launcher.remove();
        }
        EXPECT_EQ(integration.sessionBusCanStart(), row.expected) << row.name;
        // Called in each row, also where a bus can be had, since in both cases the address
        // variable must come out as it went in.
        integration.skipSessionBusThatCannotStart();
        // Presence and value are checked separately, because an empty address and an unset one
        // read the same through qgetenv.
        EXPECT_EQ(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), row.address != nullptr)
            << row.name;
        if (row.address)
            EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray(row.address)) << row.name;
    }
    for (int i = 0; i < 3; ++i)
        saved[i] ? qputenv(names[i], *saved[i]) : qunsetenv(names[i]);
}

TEST(DesktopExecQuoting, GeneratedEntryValidates)
{
    // The skip returns from the test at once, so nothing below runs without the tool.
    if (!haveTool("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate not installed";
    application();
    QTemporaryDir dir;
    XdgDesktopIntegration::Options options;
    // Puts blank, double quote, dollar sign, backtick, backslash and percent sign into one path,
    // so the real validator judges all the escapes together.
    options.executablePath = QStringLiteral("/opt/a \"b\" $c `d` \\e 100%/lexoria");
    const QString path = dir.filePath(QStringLiteral("lexoria.desktop"));
    // Only the text of the entry is asked for, so the options need no data or configuration folder
    // and nothing is registered.
    writeAll(path, XdgDesktopIntegration(options).desktopEntry());
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), { path });
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().data();
}

TEST(MimeAppsEdit, SetsOnlyAMissingDefaultAndRemovesOnlyOurs)
{
    const QByteArray type = "application/x-lexoria-document";
    const QByteArray ours = "lexoria.desktop";
    struct Row
    {
        const char *name;
        // An empty text is also what a missing mimeapps.list looks like to the two edit functions.
        QByteArray before;
        QByteArray registered;
        QByteArray unregistered; // after unregistering the registered text
    };
    // The blank line put before a new group goes again with the group, but a line feed added to an
    // unfinished last line stays. A key with an empty value counts as missing, and unregistering
    // does not bring it back. Our entry is removed with or without its semicolon, but only when it
    // stands alone: a list that also names kate.desktop is the user's and stays whole.
    const Row rows[] = {
        { "no file", "",
            "[Default Applications]\napplication/x-lexoria-document=lexoria.desktop;\n", "" },
        { "other group only", "[Added Associations]\ntext/plain=a.desktop;\n",
            "[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\n"
            "application/x-lexoria-document=lexoria.desktop;\n",
            "[Added Associations]\ntext/plain=a.desktop;\n" },
        { "group with other defaults, then another group",
            "[Default Applications]\ntext/plain=a.desktop\n\n[Removed "
            "Associations]\nx/y=b.desktop\n",
            "[Default Applications]\ntext/plain=a.desktop\n"
            "application/x-lexoria-document=lexoria.desktop;\n\n[Removed "
            "Associations]\nx/y=b.desktop\n",
            "[Default Applications]\ntext/plain=a.desktop\n\n[Removed "
            "Associations]\nx/y=b.desktop\n" },
        { "empty value is no default", "[Default Applications]\napplication/x-lexoria-document=\n",
            "[Default Applications]\napplication/x-lexoria-document=lexoria.desktop;\n", "" },
        { "ours already",
            "[Default Applications]\napplication/x-lexoria-document=lexoria.desktop\n",
            "[Default Applications]\napplication/x-lexoria-document=lexoria.desktop\n", "" },
        { "someone else's",
            "[Default Applications]\napplication/x-lexoria-document=kate.desktop;\n",
            "[Default Applications]\napplication/x-lexoria-document=kate.desktop;\n",
            "[Default Applications]\napplication/x-lexoria-document=kate.desktop;\n" },
        { "ours first in a list the user made",
            "[Default "
            "Applications]\napplication/x-lexoria-document=lexoria.desktop;kate.desktop;\n",
            "[Default "
            "Applications]\napplication/x-lexoria-document=lexoria.desktop;kate.desktop;\n",
            "[Default "
            "Applications]\napplication/x-lexoria-document=lexoria.desktop;kate.desktop;\n" },
        { "same key in another group does not count",
            "[Added Associations]\napplication/x-lexoria-document=kate.desktop;\n",
            "[Added Associations]\napplication/x-lexoria-document=kate.desktop;\n\n"
            "[Default Applications]\napplication/x-lexoria-document=lexoria.desktop;\n",
            "[Added Associations]\napplication/x-lexoria-document=kate.desktop;\n" },
        { "no final line feed", "[Default Applications]\ntext/plain=a.desktop",
            "[Default Applications]\ntext/plain=a.desktop\n"
            "application/x-lexoria-document=lexoria.desktop;\n",
            "[Default Applications]\ntext/plain=a.desktop\n" },
    };
    for (const Row &row : rows) {
        const QByteArray registered = withDefaultApplication(row.before, type, ours);
        EXPECT_EQ(registered, row.registered) << row.name;
        // Works on the text the first step really produced, so each row is one full round of
        // registering and unregistering.
        EXPECT_EQ(withoutDefaultApplication(registered, type, ours), row.unregistered) << row.name;
    }
}

TEST(AtomicWrite, WritesThroughLinksAndKeepsPermissions)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.list"));
    const QString link = dir.filePath(QStringLiteral("link.list"));
    writeAll(real, "old");
    // Mode 0640 differs from the 0644 that a new file commonly gets, so permissions that were not
    // carried over would show.
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(real, link));

    ASSERT_TRUE(Internal::writeFileAtomically(link, "new contents"));
    // Renaming the new file over the link's own name would have replaced the link and left
    // real.list with the old contents.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), QByteArray("new contents"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    // The mask drops the file type bits, which st_mode holds together with the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The two entries are real.list and link.list, since a link to a file is listed as a file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "a temporary file was left behind";

    // A folder in the way is not replaced.
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(Internal::writeFileAtomically(folder, "x"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// The failures every caller of the file-I/O module must survive: registration
// reports them and leaves the old file and no temporary behind.
class AtomicWriteFault : public ::testing::TestWithParam<Testing::FileFault>
{
};

TEST_P(AtomicWriteFault, OldFileStaysAndFailureIsReported)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("mimeapps.list"));
    writeAll(target, "old");
    Testing::RestoreFileOps restore;
    // The target was written before the fault goes in, so the only write it can disturb is the one
    // being tested.
    GetParam().inject(Internal::fileOps());
    EXPECT_FALSE(Internal::writeFileAtomically(target, "new contents"));
    // The table is shared by the whole process, so the fault is taken out as soon as the write has
    // returned.
    Internal::fileOps() = Internal::systemFileOps();
    EXPECT_EQ(readAll(target), QByteArray("old"));
    // Comparing names as well as their number shows that the one file left is the target and not a
    // temporary.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("mimeapps.list") });
}

// Runs the test once for each fault in the list; the generated names tell which step failed.
INSTANTIATE_TEST_SUITE_P(Steps, AtomicWriteFault, ::testing::ValuesIn(Testing::fileFaults()),
    [](const auto &info) { return Testing::faultName(info.param); });

TEST(AtomicWrite, SyncsTheFolderAfterTheRenameAndRefusesWhatIsNotAFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("mimeapps.list"));
    {
        Testing::RestoreFileOps restore;
        Testing::recordFileOps();
        // Fixes the umask at 022 so that the 0644 expected below does not depend on how the tests
        // were started.
        const mode_t mask = ::umask(022);
        // The result is kept and checked only after the umask is back, because a failing assertion
        // would leave the test before restoring it.
        const bool written = Internal::writeFileAtomically(target, "new");
        ::umask(mask);
        ASSERT_TRUE(written);
        EXPECT_TRUE(Testing::syncedInOrder(Testing::g_fileOpsSeen))
            << ::testing::PrintToString(Testing::g_fileOpsSeen);
    }
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    // With no earlier file there are no permissions to keep, so this covers the default, where the
    // test above covers an existing 0640.
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new registration file is readable by all";

    // A FIFO in the file's place is neither opened (which would wait for a
    // reader) nor replaced.
    const QString fifo = dir.filePath(QStringLiteral("fifo.list"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(Internal::writeFileAtomically(fifo, "x"));
    // lstat looks at the directory entry itself, so the check shows that the FIFO is still there
    // under its name.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
} // namespace lexoria
