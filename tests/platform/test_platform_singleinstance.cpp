#include "platform/singleinstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lexoria {
namespace {

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "test_platform_singleinstance";
    static char *argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    return app;
}

class SingleInstance : public testing::Test
{
protected:
    void SetUp() override
    {
        application();
        ASSERT_TRUE(m_dir.isValid());
        m_socket = m_dir.filePath(QStringLiteral("test.socket"));
    }

    // Runs the client helper, as another user when `asUser` is given.
    int runClient(const char *mode, const QString &path, int asUser = -1)
    {
        QStringList args { QString::fromLatin1(mode), m_socket, path };
        QString program = QStringLiteral(LEXORIA_INSTANCE_CLIENT);
        if (asUser >= 0) {
            args.prepend(program);
            args.prepend(QStringLiteral("--clear-groups"));
            args.prepend(QStringLiteral("--regid=%1").arg(asUser));
            args.prepend(QStringLiteral("--reuid=%1").arg(asUser));
            program = QStringLiteral("setpriv");
        }
        QProcess client;
        client.start(program, args);
        // The server answers from this thread's event loop.
        if (!QTest::qWaitFor([&client] { return client.state() == QProcess::NotRunning; }, 10000))
            return -1;
        return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    }

    QTemporaryDir m_dir;
    QString m_socket;
};

TEST_F(SingleInstance, SecondProcessHandsOverItsPath)
{
    InstanceServer server(m_socket, false);
    ASSERT_EQ(server.listen(), InstanceServer::ListenResult::Listening);
    QSignalSpy spy(&server, &InstanceServer::openRequested);

    const QString path = QStringLiteral("/home/u/Документы/письмо 1.tlt");
    EXPECT_EQ(runClient("send", path), 0);
    ASSERT_TRUE(QTest::qWaitFor([&spy] { return spy.count() > 0; }, 2000));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), path);

    // The socket file is private to the user, whatever the umask.
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(m_socket).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    // A second server on the same socket finds the first alive.
    InstanceServer second(m_socket, false);
    EXPECT_EQ(second.listen(), InstanceServer::ListenResult::AnotherInstance);
    EXPECT_EQ(runClient("send", QStringLiteral("/tmp/b.tlt")), 0);
    ASSERT_TRUE(QTest::qWaitFor([&spy] { return spy.count() > 1; }, 2000));
}

TEST_F(SingleInstance, BusyServerIsWaitedForAndAGoneOneIsNot)
{
    struct Row
    {
        const char *name;
        bool serverEnds; // ends while the client waits, without reading
        int exitCode;
    };
    const Row rows[] = {
        { "busy longer than any fixed wait, then free", false, 0 },
        { "ends before it reads the request", true, 1 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto server = std::make_unique<InstanceServer>(m_socket, false);
        ASSERT_EQ(server->listen(), InstanceServer::ListenResult::Listening);
        QSignalSpy spy(server.get(), &InstanceServer::openRequested);
        QProcess client;
        client.start(QStringLiteral(LEXORIA_INSTANCE_CLIENT),
            { QStringLiteral("wait"), m_socket, QStringLiteral("/tmp/a.tlt") });
        ASSERT_TRUE(client.waitForStarted());
        // Busy: no event is processed, the connection waits in the kernel,
        // until the client has told that it waits (its patience counts from
        // its own start, which a loaded machine may hold up for seconds);
        // then busy on for longer than any fixed wait would last.
        client.setReadChannel(QProcess::StandardError);
        QByteArray told;
        while (!told.contains("waiting") && client.waitForReadyRead(30000))
            told += client.readAllStandardError();
        EXPECT_TRUE(told.contains("waiting"));
        if (row.serverEnds)
            server.reset();
        else
            QThread::sleep(3);
        ASSERT_TRUE(
            QTest::qWaitFor([&client] { return client.state() == QProcess::NotRunning; }, 10000));
        EXPECT_EQ(client.exitCode(), row.exitCode);
        if (!row.serverEnds) {
            EXPECT_EQ(spy.count(), 1);
        }
    }
}

TEST_F(SingleInstance, ARequestGivenUpOnIsNotOpenedLater)
{
    // The program is busy while the request arrives; only a sender that is
    // still waiting once it is free has its file opened.
    enum class Sender { GivesUpThroughTheClient, HangsUp, Waits };
    struct Row
    {
        const char *name;
        Sender sender;
        int opened;
    };
    const Row rows[] = {
        { "the client gives up after telling", Sender::GivesUpThroughTheClient, 0 },
        { "a sender hangs up after its request", Sender::HangsUp, 0 },
        { "a sender that waits for the answer", Sender::Waits, 1 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        InstanceServer server(m_socket, false);
        ASSERT_EQ(server.listen(), InstanceServer::ListenResult::Listening);
        QSignalSpy spy(&server, &InstanceServer::openRequested);
        // No event of this thread is processed until the sender is done:
        // the program is busy and the connection waits in the kernel.
        QLocalSocket raw;
        if (row.sender == Sender::GivesUpThroughTheClient) {
            QProcess client;
            client.start(QStringLiteral(LEXORIA_INSTANCE_CLIENT),
                { QStringLiteral("giveup"), m_socket, QStringLiteral("/tmp/a.tlt") });
            ASSERT_TRUE(client.waitForFinished(10000));
            EXPECT_EQ(client.exitCode(), 1);
            EXPECT_TRUE(client.readAllStandardError().contains("waiting"));
        } else {
            raw.connectToServer(m_socket);
            ASSERT_TRUE(raw.waitForConnected(2000));
            raw.write(Internal::encodeOpenRequest("/tmp/a.tlt"));
            ASSERT_TRUE(raw.waitForBytesWritten(2000));
            if (row.sender == Sender::HangsUp)
                raw.abort();
        }
        // Free again.
        if (row.opened > 0)
            EXPECT_TRUE(QTest::qWaitFor([&spy] { return spy.count() > 0; }, 5000));
        else
            QTest::qWait(1000);
        EXPECT_EQ(spy.count(), row.opened);
        EXPECT_TRUE(QTest::qWaitFor([&server] { return server.connectionCount() == 0; }, 5000));
    }
}

TEST_F(SingleInstance, ConnectionFloodLeavesTheSocketServing)
{
    // Another process of the same user holds far more connections open than
    // this one has descriptors; the server keeps its socket and still serves.
    struct rlimit old
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    struct Restore
    {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore { old };

    InstanceServer server(m_socket, false);
    ASSERT_EQ(server.listen(), InstanceServer::ListenResult::Listening);
    QSignalSpy spy(&server, &InstanceServer::openRequested);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t flood = ::fork();
    ASSERT_GE(flood, 0);
    if (flood == 0) {
        // The child: as many silent connections as it can make, held.
        struct rlimit high = old;
        high.rlim_cur = std::min<rlim_t>(old.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &high);
        const QByteArray path = QFile::encodeName(m_socket);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        int made = 0;
        for (int tries = 0; made < 1000 && tries < 200000; ++tries) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0)
                break;
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                ++made;
            } else {
                ::close(fd);
                ::usleep(200);
            }
            if (made == 300)
                (void)!::write(ready[1], "r", 1);
        }
        (void)!::write(ready[1], "d", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    // Serve while the flood runs, until the child has made its connections.
    QElapsedTimer clock;
    clock.start();
    char got = 0;
    int flags = ::fcntl(ready[0], F_GETFL);
    ::fcntl(ready[0], F_SETFL, flags | O_NONBLOCK);
    while (clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (::read(ready[0], &got, 1) == 1 && got == 'd')
            break;
    }
    EXPECT_EQ(got, 'd');
    ::close(ready[0]);

    struct stat st;
    EXPECT_EQ(::lstat(QFile::encodeName(m_socket).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_LE(server.connectionCount(), InstanceServer::maxConnections);
    // A real request still gets through while the flood holds on.
    EXPECT_EQ(runClient("send", QStringLiteral("/tmp/after-flood.tlt")), 0);
    ::kill(flood, SIGKILL);
    ::waitpid(flood, nullptr, 0);
    ASSERT_TRUE(QTest::qWaitFor([&spy] { return spy.count() > 0; }, 2000));
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("/tmp/after-flood.tlt"));
}

TEST_F(SingleInstance, OutOfDescriptorsARequestStillOpensAtOnce)
{
    // This process has room for three connections; another one holds eight
    // silent ones and then sends a real request. Each time accepting finds
    // no descriptor, the oldest silent connection goes and accepting pauses
    // only briefly, so the request opens long before a silent one would time
    // out on its own.
    InstanceServer server(m_socket, false);
    ASSERT_EQ(server.listen(), InstanceServer::ListenResult::Listening);
    QSignalSpy spy(&server, &InstanceServer::openRequested);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    ::fcntl(ready[0], F_SETFL, ::fcntl(ready[0], F_GETFL) | O_NONBLOCK);
    rlim_t open = 0;
    for (int fd = 0; fd < 1024; ++fd)
        open = ::fcntl(fd, F_GETFD) != -1 ? rlim_t(fd) + 1 : open;
    struct rlimit old
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = open + 3;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Every free number below the limit taken but three.
    std::vector<int> taken;
    for (int fd; (fd = ::dup(ready[0])) >= 0;)
        taken.push_back(fd);
    ASSERT_GE(taken.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        ::close(taken.back());
        taken.pop_back();
    }
    struct Restore
    {
        rlimit limit;
        std::vector<int> &taken;
        ~Restore()
        {
            for (const int fd : taken)
                ::close(fd);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    } restore { old, taken };

    const QByteArray path = QFile::encodeName(m_socket);
    const pid_t client = ::fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        ::setrlimit(RLIMIT_NOFILE, &old);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const auto connection = [&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0
                || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                ::_exit(2);
            return fd;
        };
        for (int i = 0; i < 8; ++i)
            connection();
        const QByteArray file("/tmp/out-of-descriptors.tlt");
        QByteArray request("LXOPEN01");
        request += char(0) + QByteArray(1, char(0)) + char(0) + char(file.size());
        request += file;
        if (::write(connection(), request.constData(), size_t(request.size())) != request.size())
            ::_exit(3);
        (void)!::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    QElapsedTimer clock;
    char got = 0;
    for (QElapsedTimer wait; !wait.isValid() || wait.elapsed() < 10000;) {
        if (!wait.isValid())
            wait.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (got == 0 && ::read(ready[0], &got, 1) == 1)
            clock.start();
        if (spy.count() > 0)
            break;
    }
    const qint64 took = clock.isValid() ? clock.elapsed() : -1;
    ::kill(client, SIGKILL);
    ::waitpid(client, nullptr, 0);
    ::close(ready[0]);
    ASSERT_EQ(got, 'r');
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("/tmp/out-of-descriptors.tlt"));
    // Before the first silent connection's own timeout (2 s) could have
    // made room: a server that waits for those takes longer however calm or
    // loaded the machine is, and this one's few short pauses stretch with
    // the load (over 1 s seen on a loaded core).
    EXPECT_LT(took, 2000);
}

TEST_F(SingleInstance, PeerOfAnotherUserIsRejected)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "needs root and setpriv to run a client as another user";
    // Open the folder and the socket to everyone, so that only the check of
    // the peer's user id stands between the other user and the server.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    InstanceServer server(m_socket, true);
    ASSERT_EQ(server.listen(), InstanceServer::ListenResult::Listening);
    QSignalSpy spy(&server, &InstanceServer::openRequested);

    EXPECT_EQ(runClient("raw", QStringLiteral("/tmp/evil.tlt"), 65534), 1);
    QTest::qWait(200);
    EXPECT_EQ(spy.count(), 0);

    // The same request from our own user goes through.
    EXPECT_EQ(runClient("raw", QStringLiteral("/tmp/fine.tlt")), 0);
    ASSERT_TRUE(QTest::qWaitFor([&spy] { return spy.count() > 0; }, 2000));
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("/tmp/fine.tlt"));
}

QByteArray lengthPrefixed(const QByteArray &bytes, quint32 length)
{
    QByteArray request("LXOPEN01");
    for (int shift = 24; shift >= 0; shift -= 8)
        request.append(char((length >> shift) & 0xff));
    return request + bytes;
}

TEST_F(SingleInstance, MalformedRequestsAreIgnored)
{
    InstanceServer server(m_socket, false);
    ASSERT_EQ(server.listen(), InstanceServer::ListenResult::Listening);
    QSignalSpy spy(&server, &InstanceServer::openRequested);

    struct Row
    {
        const char *name;
        QByteArray bytes;
    };
    const Row rows[] = {
        { "wrong magic", "LXOPEN02" + QByteArray("\0\0\0\x06/a.tlt", 10) },
        { "a command, not a request", "quit\n" },
        { "zero length", lengthPrefixed({}, 0) },
        { "length over the limit", lengthPrefixed("/a", 4097) },
        { "huge length", lengthPrefixed("/a", 0xffffffffu) },
        { "trailing bytes", lengthPrefixed("/a.tlt", 6) + "X" },
        { "relative path", lengthPrefixed("a.tlt", 5) },
        { "NUL inside", lengthPrefixed(QByteArray("/a\0b", 4), 4) },
        { "not representable", lengthPrefixed("/tmp/\xff.tlt", 10) },
        { "one megabyte of path", lengthPrefixed("/" + QByteArray(1 << 20, 'a'), (1 << 20) + 1) },
        { "one megabyte of garbage", QByteArray(1 << 20, '\x7f') },
    };
    for (const Row &row : rows) {
        QLocalSocket client;
        client.connectToServer(m_socket);
        ASSERT_TRUE(client.waitForConnected(2000)) << row.name;
        client.write(row.bytes);
        // The server closes on a bad request; an incomplete one it would
        // keep waiting for, so every row is complete or plainly wrong.
        EXPECT_TRUE(QTest::qWaitFor(
            [&client] { return client.state() == QLocalSocket::UnconnectedState; }, 5000))
            << row.name;
        EXPECT_EQ(client.readAll(), QByteArray()) << row.name;
        EXPECT_EQ(spy.count(), 0) << row.name;
    }

    // A request cut short is dropped after a while, and the server still
    // serves the next one.
    QLocalSocket silent;
    silent.connectToServer(m_socket);
    ASSERT_TRUE(silent.waitForConnected(2000));
    silent.write(lengthPrefixed("/a", 10));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(QTest::qWaitFor(
        [&silent] { return silent.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_EQ(spy.count(), 0);

    EXPECT_EQ(runClient("send", QStringLiteral("/tmp/after.tlt")), 0);
    ASSERT_TRUE(QTest::qWaitFor([&spy] { return spy.count() > 0; }, 2000));
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("/tmp/after.tlt"));
}

TEST_F(SingleInstance, StaleSocketIsReplacedButNotOtherFiles)
{
    // A socket whose program died: bound, never listened on, never removed.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(m_socket);
    ASSERT_LT(size_t(path.size()), sizeof addr.sun_path);
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(m_socket));

    {
        InstanceServer server(m_socket, false);
        ASSERT_EQ(server.listen(), InstanceServer::ListenResult::Listening);
        QSignalSpy spy(&server, &InstanceServer::openRequested);
        EXPECT_EQ(runClient("send", QStringLiteral("/tmp/a.tlt")), 0);
        EXPECT_TRUE(QTest::qWaitFor([&spy] { return spy.count() > 0; }, 2000));
    }
    // The server's end takes its socket file along.
    EXPECT_FALSE(QFileInfo::exists(m_socket));
    EXPECT_FALSE(sendToRunningInstance(m_socket, QStringLiteral("/tmp/a.tlt"), 1000));

    // Something that is not a socket is not ours to remove.
    QFile plain(m_socket);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("keep");
    plain.close();
    InstanceServer server(m_socket, false);
    EXPECT_EQ(server.listen(), InstanceServer::ListenResult::Failed);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_EQ(plain.readAll(), QByteArray("keep"));
}

TEST_F(SingleInstance, ClientRefusesWhatItCannotSend)
{
    InstanceServer server(m_socket, false);
    ASSERT_EQ(server.listen(), InstanceServer::ListenResult::Listening);
    QSignalSpy spy(&server, &InstanceServer::openRequested);
    // Relative paths would resolve against the wrong folder in the server.
    EXPECT_FALSE(sendToRunningInstance(m_socket, QStringLiteral("a.tlt"), 1000));
    EXPECT_FALSE(sendToRunningInstance(m_socket,
        QLatin1Char('/') + QString(InstanceServer::maxPathBytes, QLatin1Char('a')), 1000));
    QTest::qWait(100);
    EXPECT_EQ(spy.count(), 0);
}

class DefaultSocketPath : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_dir.filePath(QStringLiteral("tmp"))));
        QDir().mkpath(m_dir.filePath(QStringLiteral("tmp")));
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        qputenv("TMPDIR", m_savedTmp);
    }
    QString makeFolder(const char *name, mode_t mode)
    {
        const QString path = m_dir.filePath(QLatin1String(name));
        ::mkdir(QFile::encodeName(path).constData(), 0700);
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    }

    QTemporaryDir m_dir;
    QByteArray m_savedRuntime;
    QByteArray m_savedTmp;
};

TEST_F(DefaultSocketPath, OnlyPrivateFoldersOfOurOwn)
{
    const QString name = QStringLiteral("/lexoria-%1.socket").arg(::geteuid());
    const QString fallbackFolder
        = m_dir.filePath(QStringLiteral("tmp/lexoria-%1").arg(::geteuid()));
    const QString privateRuntime = makeFolder("run", 0700);
    const QString openRuntime = makeFolder("open", 0755);
    const QString link = m_dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(privateRuntime, link));

    struct Row
    {
        const char *name;
        QString runtime;
        QString expected;
    };
    const Row rows[] = {
        { "private runtime folder", privateRuntime, privateRuntime + name },
        { "runtime folder open to others", openRuntime, fallbackFolder + name },
        { "runtime folder through a link", link, fallbackFolder + name },
        { "relative runtime folder", QStringLiteral("run"), fallbackFolder + name },
        { "no runtime folder", QString(), fallbackFolder + name },
    };
    for (const Row &row : rows) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(row.runtime));
        EXPECT_EQ(InstanceServer::defaultSocketPath(), row.expected) << row.name;
    }
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(fallbackFolder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A fallback folder that someone opened up is not used.
    qputenv("XDG_RUNTIME_DIR", QByteArray());
    ASSERT_EQ(::chmod(QFile::encodeName(fallbackFolder).constData(), 0777), 0);
    EXPECT_EQ(InstanceServer::defaultSocketPath(), QString());
    // Nor one that is a link to a private folder.
    ASSERT_TRUE(QDir(fallbackFolder).removeRecursively());
    ASSERT_TRUE(QFile::link(privateRuntime, fallbackFolder));
    EXPECT_EQ(InstanceServer::defaultSocketPath(), QString());
}

} // namespace
} // namespace lexoria
