#include "platform/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

// A descriptor closed when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Waits up to timeoutMs (0: not at all) for `events` on fd; the events that
// came, 0 when none did.
short waitFor(int fd, short events, int timeoutMs)
{
    struct pollfd p
    {
    };
    p.fd = fd;
    p.events = events;
    for (;;) {
        const int n = ::poll(&p, 1, std::max(timeoutMs, 0));
        if (n > 0)
            return p.revents;
        if (n == 0 || errno != EINTR)
            return n == 0 ? 0 : POLLERR;
    }
}

// A connected, non-blocking socket to the server at `path`; -1 when nobody
// accepts there within timeoutMs. A server whose queue is full is asked
// again until the time is up, as it may be only busy.
int connectTo(const QByteArray &path, int timeoutMs)
{
    struct sockaddr_un address
    {
    };
    if (size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    constexpr int retryMs = 10;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return fd;
        const int error = errno;
        if (error == EINTR)
            continue;
        const int left = int(std::max<qint64>(timeoutMs - clock.elapsed(), 0));
        if (error == EINPROGRESS) {
            int result = 0;
            socklen_t size = sizeof result;
            if ((waitFor(fd, POLLOUT, left) & POLLOUT)
                && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) == 0 && result == 0)
                return fd;
            break;
        }
        if (error != EAGAIN || left == 0)
            break;
        ::poll(nullptr, 0, std::min(retryMs, left));
    }
    ::close(fd);
    return -1;
}

} // namespace

// One accepted connection while it delivers its request: its descriptor,
// what it sent so far and whether it has closed its end.
class InstanceServer::Connection : public QObject
{
public:
    Connection(int fd, QObject *parent)
        : QObject(parent)
        , m_fd(fd)
        , m_notifier(new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this))
    {
    }
    ~Connection() override { close(); }

    int fd() const { return m_fd; }
    QSocketNotifier *notifier() const { return m_notifier; }
    QByteArray &received() { return m_received; }
    bool ended() const { return m_ended; }
    void setEnded() { m_ended = true; }

    // Nothing more is read or sent: the descriptor is given back now, the
    // object may go later.
    void close()
    {
        if (m_fd < 0)
            return;
        m_notifier->setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
    QSocketNotifier *m_notifier;
    QByteArray m_received;
    bool m_ended = false;
};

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
        const Descriptor probe(connectTo(path, 500));
        if (probe.get() >= 0)
            return ListenResult::AnotherInstance;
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
    auto *connection = new Connection(fd, this);
    m_connections.push_back(connection);
    connect(connection->notifier(), &QSocketNotifier::activated, this,
        [this, connection] { readRequest(connection); });
    QTimer::singleShot(requestTimeoutMs, connection, [this, connection] { drop(connection); });
}

void InstanceServer::forget(Connection *connection)
{
    const auto it = std::find(m_connections.begin(), m_connections.end(), connection);
    if (it == m_connections.end())
        return;
    m_connections.erase(it);
    connection->notifier()->setEnabled(false);
    connection->deleteLater();
}

void InstanceServer::drop(Connection *connection)
{
    forget(connection);
    connection->close();
}

void InstanceServer::readRequest(Connection *connection)
{
    const auto drop = [this, connection] { this->drop(connection); };
    // Never more than a whole request and one byte: a longer one is refused
    // from what it shows of itself.
    constexpr qsizetype most = headerSize + maxPathBytes + 1;
    QByteArray &seen = connection->received();
    while (seen.size() < most && !connection->ended()) {
        char buffer[headerSize + maxPathBytes + 1];
        const ssize_t n = ::recv(connection->fd(), buffer, size_t(most - seen.size()), 0);
        if (n > 0) {
            seen.append(buffer, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        connection->setEnded();
    }
    const qsizetype have = seen.size();
    if (have < magicSize ? !QByteArray(magic).startsWith(seen) : !seen.startsWith(magic))
        return drop();
    quint32 size = 0;
    if (have >= headerSize) {
        for (int i = magicSize; i < headerSize; ++i)
            size = (size << 8) | quint8(seen[i]);
        if (size == 0 || size > quint32(maxPathBytes) || have > headerSize + qsizetype(size))
            return drop();
    }
    if (have < headerSize + qsizetype(size) || have < headerSize) {
        // A sender that went before its request was whole is forgotten.
        if (connection->ended())
            drop();
        return;
    }

    const QByteArray pathBytes = seen.mid(headerSize);
    const QString path = QFile::decodeName(pathBytes);
    if (!pathBytes.startsWith('/') || pathBytes.contains('\0')
        || QFile::encodeName(path) != pathBytes)
        return drop();
    // A sender that stopped waiting while this program was busy (the person
    // cancelled, or it ran out of time and opened the file itself) must not
    // have the file opened here as well.
    if (connection->ended() || Internal::peerHasHungUp(connection->fd()))
        return drop();
    // The reply fits the empty buffer of a new connection.
    [[maybe_unused]] const ssize_t sent
        = ::send(connection->fd(), &acceptedReply, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    drop();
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
    const int connectMs = timeoutMs < 0 ? 5000 : int(deadline.remainingTime());
    const Descriptor socket(connectTo(QFile::encodeName(socketPath), connectMs));
    if (socket.get() < 0)
        return false;
    // Only a program of our own user gets the path.
    if (Internal::peerUserId(socket.get()) != qint64(::geteuid()))
        return false;
    const QByteArray request = Internal::encodeOpenRequest(pathBytes);
    qsizetype written = 0;
    while (written < request.size()) {
        const ssize_t n = ::send(socket.get(), request.constData() + written,
            size_t(request.size() - written), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        const short events = waitFor(socket.get(), POLLOUT, nextSlice());
        if (givenUp || (events & (POLLERR | POLLHUP)) || (!events && deadline.hasExpired()))
            return false;
    }
    for (;;) {
        const short events = waitFor(socket.get(), POLLIN, nextSlice());
        if (givenUp)
            return false;
        if (!events) {
            if (deadline.hasExpired())
                return false;
            continue;
        }
        char reply = 0;
        const ssize_t n = ::recv(socket.get(), &reply, 1, MSG_DONTWAIT);
        if (n == 1)
            return reply == acceptedReply;
        if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
    }
}

} // namespace lexoria
