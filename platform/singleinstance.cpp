#include "platform/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace lexoria {

namespace {

constexpr char magic[] = "LXOPEN01";
constexpr int magicSize = 8;
constexpr int headerSize = magicSize + 4;
constexpr char acceptedReply = 'K';
// A client gets this long to deliver its request before it is dropped, so a
// silent connection cannot hold the server's memory.
constexpr int requestTimeoutMs = 2000;

// A folder that only this user can enter and change: a real folder, not a
// symbolic link, owned by us, no permission bits for group or others.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) == 0;
}

QString socketName()
{
    return QStringLiteral("lexoria-%1.socket").arg(::geteuid());
}

// Held while a start checks, removes and creates the socket, so that two
// programs started together cannot both take a stale socket's place.
class ListenLock
{
public:
    explicit ListenLock(const QString &socketPath)
        : m_fd(::open(QFile::encodeName(socketPath + QStringLiteral(".lock")).constData(),
            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~ListenLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ListenLock(const ListenLock &) = delete;
    ListenLock &operator=(const ListenLock &) = delete;

private:
    int m_fd;
};

} // namespace

namespace Internal {

QByteArray encodeOpenRequest(const QByteArray &pathBytes)
{
    QByteArray request(magic, magicSize);
    const quint32 size = quint32(pathBytes.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        request.append(char((size >> shift) & 0xff));
    return request + pathBytes;
}

qint64 peerUserId(qintptr socketDescriptor)
{
#if defined(SO_PEERCRED)
    struct ucred cred
    {
    };
    socklen_t size = sizeof cred;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0
        || size != sizeof cred)
        return -1;
    return cred.uid;
#else
    uid_t uid;
    gid_t gid;
    if (::getpeereid(int(socketDescriptor), &uid, &gid) != 0)
        return -1;
    return uid;
#endif
}

} // namespace Internal

QString InstanceServer::defaultSocketPath()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivateFolder(runtime))
        return QFile::decodeName(runtime) + QLatin1Char('/') + socketName();

    const QByteArray folder
        = QFile::encodeName(QDir::tempPath() + QStringLiteral("/lexoria-%1").arg(::geteuid()));
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Whoever made the folder, it is used only when it is ours and private.
    if (!isPrivateFolder(folder))
        return {};
    return QFile::decodeName(folder) + QLatin1Char('/') + socketName();
}

InstanceServer::InstanceServer(QObject *parent)
    : InstanceServer(defaultSocketPath(), false, parent)
{
}

InstanceServer::InstanceServer(const QString &socketPath, bool worldAccessible, QObject *parent)
    : QObject(parent)
    , m_socketPath(socketPath)
    , m_worldAccessible(worldAccessible)
{
}

InstanceServer::~InstanceServer()
{
    // QLocalServer removes its socket file when it closes.
    if (m_server)
        m_server->close();
}

InstanceServer::ListenResult InstanceServer::listen()
{
    if (m_socketPath.isEmpty() || m_server)
        return m_server ? ListenResult::Listening : ListenResult::Failed;
    const ListenLock lock(m_socketPath);

    // With access options Qt binds beside the path and renames over it, which
    // would replace whatever is there, a live program's socket included; so
    // what is there is examined first.
    const QByteArray path = QFile::encodeName(m_socketPath);
    struct stat st;
    if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
            return ListenResult::Failed;
        QLocalSocket probe;
        probe.connectToServer(m_socketPath);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return ListenResult::AnotherInstance;
        }
        // Nobody answers: the socket is left from a program that died.
        if (::unlink(path.constData()) != 0)
            return ListenResult::Failed;
    } else if (errno != ENOENT) {
        return ListenResult::Failed;
    }

    auto *server = new QLocalServer(this);
    server->setSocketOptions(
        m_worldAccessible ? QLocalServer::WorldAccessOption : QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(8);
    if (!server->listen(m_socketPath)) {
        delete server;
        return ListenResult::Failed;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
    return ListenResult::Listening;
}

void InstanceServer::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (Internal::peerUserId(socket->socketDescriptor()) != qint64(::geteuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(headerSize + maxPathBytes + 1);
        QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void InstanceServer::readRequest(QLocalSocket *socket)
{
    const auto drop = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    const QByteArray seen = socket->peek(headerSize + maxPathBytes + 1);
    const qsizetype have = seen.size();
    if (have < magicSize ? !QByteArray(magic).startsWith(seen) : !seen.startsWith(magic))
        return drop();
    if (have < headerSize)
        return;
    quint32 size = 0;
    for (int i = magicSize; i < headerSize; ++i)
        size = (size << 8) | quint8(seen[i]);
    if (size == 0 || size > quint32(maxPathBytes) || have > headerSize + qsizetype(size))
        return drop();
    if (have < headerSize + qsizetype(size))
        return;

    const QByteArray pathBytes = seen.mid(headerSize);
    const QString path = QFile::decodeName(pathBytes);
    if (!pathBytes.startsWith('/') || pathBytes.contains('\0')
        || QFile::encodeName(path) != pathBytes)
        return drop();
    socket->read(have);
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(&acceptedReply, 1);
    socket->flush();
    socket->disconnectFromServer();
    emit openRequested(path);
}

bool sendToRunningInstance(const QString &absPath, int timeoutMs)
{
    const QString socketPath = InstanceServer::defaultSocketPath();
    return !socketPath.isEmpty() && sendToRunningInstance(socketPath, absPath, timeoutMs);
}

bool sendToRunningInstance(const QString &socketPath, const QString &absPath, int timeoutMs)
{
    const QByteArray pathBytes = QFile::encodeName(absPath);
    if (!QDir::isAbsolutePath(absPath) || pathBytes.size() > InstanceServer::maxPathBytes
        || QFile::decodeName(pathBytes) != absPath)
        return false;

    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    // Only a program of our own user gets the path.
    if (Internal::peerUserId(socket.socketDescriptor()) != qint64(::geteuid()))
        return false;
    socket.write(Internal::encodeOpenRequest(pathBytes));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    char reply = 0;
    return socket.read(&reply, 1) == 1 && reply == acceptedReply;
}

} // namespace lexoria
