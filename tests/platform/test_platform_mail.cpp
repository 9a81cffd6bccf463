// Mail through the real xdg-email, with a recording mail program of the
// test's own; the mailto address it is given; the private folder for
// attachments and the removal of folders a crashed run left behind.

#include "helper_mailrecorder.h"

#include "platform/mail.h"
#include "platform/privatefolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace lexoria {
namespace {

using Testing::MailRecorder;
using Result = MailSystem::Result;

// Returns the one application object of the process, built on the first call. QCoreApplication
// refers to argc and argv for as long as it lives, so they are static too and are initialised
// before it.
QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "test_platform_mail";
    static char *argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    return app;
}

bool haveXdgEmail()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty();
}

// ---------------------------------------------------------------------------
// The address

TEST(MailtoAddress, EveryByteButTheUnreservedOnesIsEscaped)
{
    // Bodies and results are byte arrays because escaping works on bytes, not characters: Ж is the
    // two bytes D0 96 in UTF-8 and becomes the six characters %D0%96.
    struct Row
    {
        const char *name;
        QByteArray body;
        QByteArray expected;
    };
    // The NUL row passes its length, 4, explicitly; taken as a C string the body would end after
    // the "a".
    const Row rows[] = {
        { "empty", "", "mailto:?body=" },
        { "unreserved stay", "Az09-._~", "mailto:?body=Az09-._~" },
        { "query and fragment characters", "a&b=c#d%e?f+g h",
            "mailto:?body=a%26b%3Dc%23d%25e%3Ff%2Bg%20h" },
        { "line ends and backslash", "1\r\n2\\c3", "mailto:?body=1%0D%0A2%5Cc3" },
        // Every line break of the text is one CR LF, as RFC 6068 asks.
        { "LF alone", "1\n2\n", "mailto:?body=1%0D%0A2%0D%0A" },
        { "CR alone", "1\r2", "mailto:?body=1%0D%0A2" },
        { "LF CR: two breaks", "1\n\r2", "mailto:?body=1%0D%0A%0D%0A2" },
        { "CR CR LF: two breaks", "1\r\r\n2", "mailto:?body=1%0D%0A%0D%0A2" },
        { "Cyrillic as UTF-8", QStringLiteral("Жё").toUtf8(), "mailto:?body=%D0%96%D1%91" },
        { "NUL and DEL", QByteArray("a\0b\x7F", 4), "mailto:?body=a%00b%7F" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Internal::mailtoForBody(row.body), row.expected);
    }
}

TEST(MailProgram, SetUpAsXdgEmailWouldFindOne)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString config = dir.filePath(QStringLiteral("config"));
    // Creates the parent directories as well, since the loop deletes both trees before each row. A
    // failed assertion in the lambda leaves only the lambda, not the test.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QByteArray mailer = "[Desktop Entry]\nType=Application\nName=M\nExec=m %u\n"
                              "MimeType=x-scheme-handler/mailto;\n";
    // This entry does not claim mailto, so it can count as a mail program only where mimeapps.list
    // names it as the default.
    const QByteArray editor = "[Desktop Entry]\nType=Application\nName=E\nExec=e %f\n"
                              "MimeType=text/plain;\n";
    // The two rows with a default differ in whether the named desktop file exists, and that
    // decides the answer. The editor entry alone, without a default, is not enough.
    const struct
    {
        const char *name;
        QByteArray mailerVariable;
        QList<std::pair<QString, QByteArray>> files;
        bool setUp;
    } rows[] = {
        { "nothing", {}, { { data + "/applications/editor.desktop", editor } }, false },
        { "MAILER", "/usr/bin/mutt", {}, true },
        { "an entry for mailto", {}, { { data + "/applications/m.desktop", mailer } }, true },
        { "a default whose entry is there", {},
            { { config + "/mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/mailto=editor.desktop\n" },
                { data + "/applications/editor.desktop", editor } },
            true },
        { "a default whose entry is gone", {},
            { { config + "/mimeapps.list",
                "[Default Applications]\nx-scheme-handler/mailto=gone.desktop\n" } },
            false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Entries left from the row before could make a later row succeed, so both trees start out
        // absent.
        QDir(data).removeRecursively();
        QDir(config).removeRecursively();
        for (const auto &[path, bytes] : row.files)
            write(path, bytes);
        // Built from nothing rather than from the system environment, so a MAILER set on the
        // machine has no effect. The system-wide XDG variables point into the temporary directory
        // as well, which keeps installed applications out of the search.
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_DATA_DIRS"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), config);
        if (!row.mailerVariable.isEmpty())
            env.insert(QStringLiteral("MAILER"), QString::fromLatin1(row.mailerVariable));
        EXPECT_EQ(Internal::mailProgramSetUp(env), row.setUp);
    }
}

TEST(MailtoAddress, ExitStatusesOfXdgEmail)
{
    EXPECT_EQ(Internal::resultOfExitCode(0), Result::Done);
    EXPECT_EQ(Internal::resultOfExitCode(3), Result::NotSetUp);
    // 127 is the status a shell gives for a command it did not find; like the other codes tried
    // here it counts as a plain failure.
    for (int code : { 1, 2, 4, 5, 127 })
        EXPECT_EQ(Internal::resultOfExitCode(code), Result::Failed) << code;
}

// ---------------------------------------------------------------------------
// Through the real xdg-email

class XdgEmail : public ::testing::Test
{
protected:
    // A skip raised in SetUp keeps the test body from running, so tests on this fixture are
    // skipped, not failed, where the script is absent.
    void SetUp() override
    {
        application();
        if (!haveXdgEmail())
            GTEST_SKIP() << "xdg-email (xdg-utils) is not installed";
    }
};

TEST_F(XdgEmail, BodiesArriveExactly)
{
    struct Row
    {
        const char *name;
        QByteArray body;
        QByteArray arrives; // empty: the body itself
    };
    // Where the third value is left out, the body must come back byte for byte. It is given only
    // where bare CR or LF has to arrive as CR LF. The last rows hold text that a shell or an
    // option parser would treat specially if it were passed on unquoted.
    const Row rows[] = {
        { "backslashes, backslash-c included", "C:\\temp\\new \\c cut? \\\\ \\n" },
        { "CR LF line ends", "one\r\ntwo\r\n\r\nthree\r\n" },
        // The same lines, each break as the mail's line break.
        { "bare CR and LF", "a\rb\nc", "a\r\nb\r\nc" },
        { "LF line ends", "one\ntwo\n\nthree\n", "one\r\ntwo\r\n\r\nthree\r\n" },
        { "query characters", "a & b = c # d % e ? f + g ; h" },
        { "Cyrillic",
            QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n"
                           "ЁЖИК")
                .toUtf8() },
        { "empty", "" },
        { "dash first", "-n -e --body" },
        { "quotes and dollars", "'\"$HOME`ls`$(id)" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new recorder for each row, so a message from the row before cannot be taken for this
        // one.
        MailRecorder recorder;
        XdgEmailMail mail;
        ASSERT_EQ(mail.check(), Result::Done);
        ASSERT_EQ(mail.sendBody(row.body), Result::Done);
        const std::optional<QByteArray> got = recorder.received();
        ASSERT_TRUE(got.has_value()) << "the mail program was not run";
        // A field that is absent is distinct from one that is present and empty; the "empty" row
        // depends on this, as its body field must arrive with no bytes in it.
        const std::optional<QByteArray> body = MailRecorder::field(*got, "body");
        ASSERT_TRUE(body.has_value()) << got->constData();
        EXPECT_EQ(*body, row.arrives.isEmpty() ? row.body : row.arrives);
    }
}

TEST_F(XdgEmail, UnderACLocaleTheBodyStillArrives)
{
    MailRecorder recorder;
    const QByteArray lang = qgetenv("LC_ALL");
    qputenv("LC_ALL", "C");
    XdgEmailMail mail;
    const QByteArray body = QStringLiteral("Привет\r\n").toUtf8();
    // The result is kept and the locale put back before anything is asserted, because a failed
    // ASSERT returns at once and would leave later tests running under the C locale.
    const Result r = mail.sendBody(body);
    qputenv("LC_ALL", lang);
    ASSERT_EQ(r, Result::Done);
    ASSERT_TRUE(recorder.received().has_value());
    EXPECT_EQ(MailRecorder::field(*recorder.received(), "body"), body);
}

TEST_F(XdgEmail, TheLongestBodyThatFitsOneArgumentArrivesOneMoreByteIsRefused)
{
    // The limit applies to the whole argument, so the 13 bytes of "mailto:?body=" are taken off.
    // The letter x is not escaped and costs one byte, so a body of this length fills the argument
    // exactly.
    const qsizetype room = XdgEmailMail::MaxArgumentBytes - qsizetype(strlen("mailto:?body="));
    {
        MailRecorder recorder;
        XdgEmailMail mail;
        const QByteArray body(room, 'x');
        ASSERT_EQ(mail.sendBody(body), Result::Done);
        ASSERT_TRUE(recorder.received().has_value());
        EXPECT_EQ(MailRecorder::field(*recorder.received(), "body"), body);
    }
    {
        MailRecorder recorder;
        XdgEmailMail mail;
        EXPECT_EQ(mail.sendBody(QByteArray(room + 1, 'x')), Result::BodyTooLarge);
        // Escaped bytes count three times: a third as many Cyrillic letters
        // plus one is too large already.
        const QByteArray cyrillic = QStringLiteral("ж").toUtf8().repeated(room / 6 + 1);
        // Each ж is two bytes and takes six once escaped. If room were 100, 100 / 6 + 1 = 17
        // letters would need 102 bytes, although the raw body is only 34. A check of the raw
        // length would let this through.
        EXPECT_EQ(mail.sendBody(cyrillic), Result::BodyTooLarge);
        // Both refused sends share this recorder, so one check covers them.
        EXPECT_FALSE(recorder.received().has_value()) << "nothing may be sent, not even a part";
    }
}

TEST_F(XdgEmail, AnAttachmentArrivesByItsAbsolutePathAlsoUnderACLocale)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Безымянный.tlt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Bezymyannyj tekst\r\n");
    }
    // LC_ALL overrides the other locale variables. The C locale is the hard case, as the file name
    // is Cyrillic and must still arrive as the same UTF-8 bytes.
    for (const char *locale : { "C.UTF-8", "C" }) {
        SCOPED_TRACE(locale);
        MailRecorder recorder;
        const QByteArray saved = qgetenv("LC_ALL");
        qputenv("LC_ALL", locale);
        XdgEmailMail mail;
        ASSERT_TRUE(mail.canAttachPath(path));
        const Result r = mail.sendAttachment(path);
        qputenv("LC_ALL", saved);
        ASSERT_EQ(r, Result::Done);
        ASSERT_TRUE(recorder.received().has_value());
        EXPECT_EQ(MailRecorder::field(*recorder.received(), "attach"), path.toUtf8());
        // An attachment is sent without any body field, not with an empty one.
        EXPECT_FALSE(MailRecorder::field(*recorder.received(), "body").has_value());
    }
}

TEST_F(XdgEmail, PathsTheScriptWouldSpoilAreNotAttachedDirectly)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    // Opening for writing creates the file, and the temporary closes it again at the end of the
    // statement.
    QFile(plain).open(QIODevice::WriteOnly);
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(plain, link));
    // Files that exist, so that only the characters of their names refuse them.
    const QString backslash = dir.filePath(QStringLiteral("back\\slash.txt"));
    const QString newline = dir.filePath(QStringLiteral("new\nline.txt"));
    for (const QString &p : { backslash, newline })
        ASSERT_TRUE(QFile(p).open(QIODevice::WriteOnly));
    XdgEmailMail mail;
    // The accepted case is the control: it lies in the same directory as the refused absolute
    // paths, so the directory cannot be what refuses them.
    EXPECT_TRUE(mail.canAttachPath(plain));
    EXPECT_FALSE(mail.canAttachPath(QStringLiteral("relative.txt")));
    EXPECT_FALSE(mail.canAttachPath(backslash));
    EXPECT_FALSE(mail.canAttachPath(newline));
    EXPECT_FALSE(mail.canAttachPath(link)) << "the recipient would see the link target's name";
}

TEST_F(XdgEmail, OutcomesOfTheInterface)
{
    {
        SCOPED_TRACE("xdg-email not on the path");
        MailRecorder recorder;
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        // The search path leads to an empty folder only while check and sendBody run. Their
        // results are stored, and PATH is restored before they are examined.
        qputenv("PATH", QFile::encodeName(empty.path()));
        XdgEmailMail mail;
        const Result checked = mail.check();
        const Result sent = mail.sendBody("x");
        qputenv("PATH", path);
        EXPECT_EQ(checked, Result::Missing);
        EXPECT_EQ(sent, Result::Missing);
        EXPECT_FALSE(recorder.received().has_value());
    }
    {
        SCOPED_TRACE("named program absent");
        // PATH is left as it is here, so the program named in the constructor decides the outcome
        // even though xdg-email is installed.
        XdgEmailMail mail(QStringLiteral("/nonexistent/xdg-email"));
        EXPECT_EQ(mail.check(), Result::Missing);
        EXPECT_EQ(mail.sendBody("x"), Result::Missing);
    }
    {
        SCOPED_TRACE("no mail program, handler or browser");
        MailRecorder recorder(false);
        XdgEmailMail mail;
        // Known before xdg-email is run and goes on its long search.
        EXPECT_EQ(mail.check(), Result::NotSetUp);
        EXPECT_EQ(mail.sendBody("x"), Result::NotSetUp);
    }
    {
        SCOPED_TRACE("the mail program fails");
        MailRecorder recorder(true, 1);
        XdgEmailMail mail;
        EXPECT_EQ(mail.sendBody("x"), Result::Failed);
        // The message was recorded although the send is reported as Failed, so that result does
        // not prove that the mail program received nothing.
        EXPECT_TRUE(recorder.received().has_value());
    }
    {
        SCOPED_TRACE("attachment gone before the send");
        MailRecorder recorder;
        XdgEmailMail mail;
        // The missing file has to be noticed before the mail program is started; the recorder
        // confirms that it was not run.
        EXPECT_EQ(mail.sendAttachment(QStringLiteral("/nonexistent/file.tlt")), Result::Failed);
        EXPECT_FALSE(recorder.received().has_value());
    }
}

// ---------------------------------------------------------------------------
// The private folder

TEST(PrivateFolderTest, OnlyTheUserCanEnterAndItGoesWithEverythingInIt)
{
    QTemporaryDir base;
    // Declared outside the inner block so that the paths can still be checked after the folder
    // object has been destroyed.
    QString root, first, second;
    {
        PrivateFolder folder(QStringLiteral("lexoria-test"), base.path());
        EXPECT_TRUE(folder.path().isEmpty()) << "made only when needed";
        // The first request for a file path creates the folder; until then path() is empty. Only a
        // path is handed out, and the test creates the file itself. Equal names get different
        // paths while the file name stays as asked, since that is what a recipient would see.
        first = folder.newFilePath(QStringLiteral("Безымянный.tlt"));
        second = folder.newFilePath(QStringLiteral("Безымянный.tlt"));
        ASSERT_FALSE(first.isEmpty());
        EXPECT_NE(first, second) << "a second file of the same name must not replace the first";
        EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("Безымянный.tlt"));
        root = folder.path();
        EXPECT_TRUE(QFileInfo(first).absoluteFilePath().startsWith(root + QLatin1Char('/')));
        QFile f(first);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &st), 0);
        // 0700 gives the owner full access and the group and others none.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // Names that would lead out of the folder, and the empty name, are answered with an empty
        // path, so callers have to test for that before they use the result.
        EXPECT_TRUE(folder.newFilePath(QStringLiteral("../escape")).isEmpty());
        EXPECT_TRUE(folder.newFilePath(QStringLiteral("..")).isEmpty());
        EXPECT_TRUE(folder.newFilePath(QString()).isEmpty());
        // A folder in use is no leftover.
        EXPECT_EQ(PrivateFolder::removeLeftovers(QStringLiteral("lexoria-test"), base.path()), 0);
        EXPECT_TRUE(QFile::exists(first));
    }
    // The end of the block destroyed the folder object, and the folder went with it, including the
    // file that the test wrote there itself.
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_FALSE(QFileInfo::exists(first));
}

TEST(PrivateFolderTest, FoldersOfEndedRunsAreRemovedThoseOfRunningOnesStay)
{
    QTemporaryDir base;
    // A run that ended without cleaning up: its folder and lock remain, the
    // lock held by nobody.
    const QString crashed = base.filePath(QStringLiteral("lexoria-test-crashed"));
    // The subfolder with a file in it means that the removal has to be recursive; removing an
    // empty directory would not be enough.
    ASSERT_TRUE(QDir().mkpath(crashed + QStringLiteral("/1")));
    QFile(crashed + QStringLiteral("/.lock")).open(QIODevice::WriteOnly);
    QFile(crashed + QStringLiteral("/1/a.tlt")).open(QIODevice::WriteOnly);
    // A run that still goes: another process holds its lock.
    const QString running = base.filePath(QStringLiteral("lexoria-test-running"));
    ASSERT_TRUE(QDir().mkpath(running));
    QFile(running + QStringLiteral("/.lock")).open(QIODevice::WriteOnly);
    // A fresh folder whose lock is not made yet, and one of another kind.
    const QString fresh = base.filePath(QStringLiteral("lexoria-test-fresh"));
    ASSERT_TRUE(QDir().mkpath(fresh));
    const QString other = base.filePath(QStringLiteral("other-crashed"));
    ASSERT_TRUE(QDir().mkpath(other));
    QFile(other + QStringLiteral("/.lock")).open(QIODevice::WriteOnly);

    if (QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty())
        GTEST_SKIP() << "flock (util-linux) is not installed";
    // -o: the lock stays with flock itself, so killing it ends the run.
    QProcess holder;
    // flock runs the command only once it holds the exclusive lock, so the word "held" on its
    // output proves that the lock is taken. Without waiting for it, the removal below could run
    // first and delete the folder meant to be in use.
    holder.start(QStringLiteral("flock"),
        { QStringLiteral("-o"), QStringLiteral("-x"), running + QStringLiteral("/.lock"),
            QStringLiteral("-c"), QStringLiteral("echo held; sleep 30") });
    ASSERT_TRUE(holder.waitForReadyRead(10000));

    // Of the four folders only one has the right prefix and a lock file that nobody holds. The
    // others stay because the lock is held, because there is no lock file, or because the name has
    // another prefix.
    EXPECT_EQ(PrivateFolder::removeLeftovers(QStringLiteral("lexoria-test"), base.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(crashed));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_TRUE(QFileInfo::exists(other));

    holder.kill();
    // kill only sends the signal; the lock is released when the process has ended, so the second
    // removal must wait for that.
    holder.waitForFinished();
    // The folder kept a moment ago now counts as a leftover, with nothing changed but its lock.
    // The count is again 1, so the fresh folder without a lock file is still passed over.
    EXPECT_EQ(PrivateFolder::removeLeftovers(QStringLiteral("lexoria-test"), base.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(running));
}

} // namespace
} // namespace lexoria
