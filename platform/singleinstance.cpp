#include "platform/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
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
// Connections accepted in one go before the event loop reads what arrived,
// so that a flood cannot push a waiting request out before it is read.
constexpr int acceptBatch = 8;
// Out of descriptors: accepting waits this long at first, doubling up to
// the most, while the queued connections wait in the kernel.
constexpr int firstBackOffMs = 20;
constexpr int mostBackOffMs = 1000;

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

bool peerHasHungUp(qintptr socketDescriptor)
{
    char c;
    const ssize_t n = ::recv(int(socketDescriptor), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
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
    while (!m_connections.empty())
        drop(m_connections.front());
    if (m_listenFd < 0)
        return;
    delete m_notifier;
    ::close(m_listenFd);
    // Only the socket this server made: a later program may have replaced
    // it meanwhile.
    const QByteArray path = QFile::encodeName(m_socketPath);
    struct stat st;
    if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode)
        && quint64(st.st_dev) == m_device && quint64(st.st_ino) == m_inode)
        ::unlink(path.constData());
}

InstanceServer::ListenResult InstanceServer::listen()
{
    if (m_socketPath.isEmpty() || m_listenFd >= 0)
        return m_listenFd >= 0 ? ListenResult::Listening : ListenResult::Failed;
    const ListenLock lock(m_socketPath);

    // What is at the path is examined first: a live program's socket is
    // never replaced.
    const QByteArray path = QFile::encodeName(m_socketPath);
    struct sockaddr_un address
    {
    };
    if (size_t(path.size()) >= sizeof address.sun_path)
        return ListenResult::Failed;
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

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return ListenResult::Failed;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // The folder is this user's alone (defaultSocketPath), so nobody else
    // reaches the socket in the moment before its mode is set.
    const mode_t mode = m_worldAccessible ? 0777 : 0600;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return ListenResult::Failed;
    }
    if (::chmod(path.constData(), mode) != 0 || ::listen(fd, 64) != 0
        || ::lstat(path.constData(), &st) != 0) {
        ::close(fd);
        ::unlink(path.constData());
        return ListenResult::Failed;
    }
    m_listenFd = fd;
    m_device = quint64(st.st_dev);
    m_inode = quint64(st.st_ino);
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceServer::acceptConnections);
    m_backOff = new QTimer(this);
    m_backOff->setSingleShot(true);
    connect(m_backOff, &QTimer::timeout, this, [this] {
        m_notifier->setEnabled(true);
        acceptConnections();
    });
    return ListenResult::Listening;
}

void InstanceServer::acceptConnections()
{
    for (int n = 0; n < acceptBatch; ++n) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            m_backOffMs = 0;
            adopt(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors: the oldest connection gives one back, and
            // accepting pauses a moment; the socket itself stays.
            if (!m_connections.empty())
                drop(m_connections.front());
            m_backOffMs = std::min(m_backOffMs ? m_backOffMs * 2 : firstBackOffMs, mostBackOffMs);
            m_notifier->setEnabled(false);
            m_backOff->start(m_backOffMs);
        }
        return;
    }
}

void InstanceServer::adopt(int fd)
{
    if (Internal::peerUserId(fd) != qint64(::geteuid())) {
        ::close(fd);
        return;
    }
    // A flood holds connections open without a word: the oldest goes.
    while (int(m_connections.size()) >= maxConnections)
        drop(m_connections.front());
    auto *socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        delete socket;
        return;
    }
    m_connections.push_back(socket);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { forget(socket); });
    socket->setReadBufferSize(headerSize + maxPathBytes + 1);
    QTimer::singleShot(requestTimeoutMs, socket, [this, socket] { drop(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
}

void InstanceServer::forget(QLocalSocket *socket)
{
    const auto it = std::find(m_connections.begin(), m_connections.end(), socket);
    if (it == m_connections.end())
        return;
    m_connections.erase(it);
    socket->deleteLater();
}

void InstanceServer::drop(QLocalSocket *socket)
{
    forget(socket);
    socket->disconnect(this);
    socket->abort();
}

void InstanceServer::readRequest(QLocalSocket *socket)
{
    const auto drop = [this, socket] { this->drop(socket); };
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
    // A sender that stopped waiting while this program was busy (the person
    // cancelled, or it ran out of time and opened the file itself) must not
    // have the file opened here as well.
    if (Internal::peerHasHungUp(socket->socketDescriptor()))
        return drop();
    socket->read(have);
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(&acceptedReply, 1);
    socket->flush();
    socket->disconnectFromServer();
    forget(socket);
    emit openRequested(path);
}

bool sendToRunningInstance(const QString &absPath, int timeoutMs,
    const std::function<void()> &waiting, int patienceMs, const std::function<bool()> &keepWaiting)
{
    const QString socketPath = InstanceServer::defaultSocketPath();
    return !socketPath.isEmpty()
        && sendToRunningInstance(socketPath, absPath, timeoutMs, waiting, patienceMs, keepWaiting);
}

bool sendToRunningInstance(const QString &socketPath, const QString &absPath, int timeoutMs,
    const std::function<void()> &waiting, int patienceMs, const std::function<bool()> &keepWaiting)
{
    const QByteArray pathBytes = QFile::encodeName(absPath);
    if (!QDir::isAbsolutePath(absPath) || pathBytes.size() > InstanceServer::maxPathBytes
        || QFile::decodeName(pathBytes) != absPath)
        return false;

    // A connection waits in the kernel until the program accepts it; while
    // it is there the program lives, so only its end, not its being busy,
    // makes this start go on alone.
    // Once the person has been told and may give up, shorter slices keep
    // what tells them (a window) answering.
    constexpr int sliceMs = 250;
    constexpr int askingSliceMs = 30;
    const QDeadlineTimer deadline(
        timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    QElapsedTimer clock;
    clock.start();
    bool told = false;
    bool givenUp = false;
    QLocalSocket socket;
    const auto nextSlice = [&] {
        if (!told && clock.elapsed() >= patienceMs) {
            told = true;
            if (waiting)
                waiting();
        }
        if (told && keepWaiting && !keepWaiting()) {
            givenUp = true;
            return 0;
        }
        const int slice = told && keepWaiting ? askingSliceMs : sliceMs;
        return deadline.isForever() ? slice
                                    : int(std::min<qint64>(slice, deadline.remainingTime()));
    };
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs < 0 ? 5000 : int(deadline.remainingTime())))
        return false;
    // Only a program of our own user gets the path.
    if (Internal::peerUserId(socket.socketDescriptor()) != qint64(::geteuid()))
        return false;
    socket.write(Internal::encodeOpenRequest(pathBytes));
    while (socket.bytesToWrite() > 0) {
        const bool written = socket.waitForBytesWritten(nextSlice());
        if (givenUp)
            return false;
        if (written)
            continue;
        if (socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired())
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        const bool arrived = socket.waitForReadyRead(nextSlice());
        if (givenUp)
            return false;
        if (arrived)
            continue;
        if (socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired())
            return false;
    }
    char reply = 0;
    return socket.read(&reply, 1) == 1 && reply == acceptedReply;
}

} // namespace lexoria
