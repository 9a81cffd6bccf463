#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace lexoria {

/// Receives the files that a second start (or the desktop opening a file)
/// hands to the running program, over a local socket that only the same user
/// can reach: it lies in a folder of that user's alone, carries owner-only
/// permissions, and every peer's user id is checked on connection. A request
/// is nothing but one absolute file path; anything else is dropped unread.
/// A back end for another system is one source file that provides this
/// class and sendToRunningInstance over a channel of that user's alone (on
/// Windows, a named pipe of the session) in place of singleinstance.cpp.
///
/// A flood of connections cannot take the socket away: at most
/// maxConnections are held (a new one drops the oldest, which has not sent
/// its request yet), and when the process runs out of descriptors accepting
/// pauses and retries instead of giving up the socket.
class InstanceServer : public QObject
{
    Q_OBJECT

public:
    enum class ListenResult {
        Listening, ///< this run now receives open requests
        AnotherInstance, ///< a live program holds the socket: hand the file to it
        Failed, ///< no safe socket; run on without receiving requests
    };

    /// Serves the per-user socket of defaultSocketPath().
    explicit InstanceServer(QObject *parent = nullptr);
    /// Serves `socketPath`. worldAccessible only lets tests reach the peer
    /// check past the file permissions; the program never sets it.
    InstanceServer(const QString &socketPath, bool worldAccessible, QObject *parent = nullptr);
    ~InstanceServer() override;

    /// Starts listening. A socket file that no live program answers on is
    /// removed first, when it is a socket of this user's.
    ListenResult listen();
    QString socketPath() const { return m_socketPath; }

    /// The per-user socket: $XDG_RUNTIME_DIR/lexoria-UID.socket when that
    /// folder is this user's alone, else lexoria-UID.socket in a folder
    /// lexoria-UID below the temporary folder, created with mode 0700 and
    /// checked (owner, mode, no symbolic link). Empty when neither is safe.
    static QString defaultSocketPath();

    /// Longest path a request may carry, in bytes.
    static constexpr int maxPathBytes = 4096;
    /// Connections held at once while they deliver their requests.
    static constexpr int maxConnections = 32;

    /// Connections held now (for tests).
    int connectionCount() const { return int(m_connections.size()); }

signals:
    /// A verified request: an absolute path, representable as a QString.
    void openRequested(const QString &path);

private:
    class Connection;

    void acceptConnections();
    void adopt(int fd);
    void forget(Connection *connection);
    void drop(Connection *connection);
    void readRequest(Connection *connection);

    QString m_socketPath;
    bool m_worldAccessible = false;
    int m_listenFd = -1;
    // The socket file this server made, to remove only that one at the end.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_backOff = nullptr;
    int m_backOffMs = 0;
    std::deque<Connection *> m_connections; // oldest first
};

/// How long a hand-over waits for a busy program before it says so.
inline constexpr int HandOverPatienceMs = 2000;

/// Hands `absPath` to the program serving the per-user socket. False when
/// none is there, when it ends before taking the path, when timeoutMs pass
/// (a negative timeout waits as long as the program lives and holds its
/// connection: a busy program takes the file once it is free), or when the
/// path is not absolute or not representable as bytes. `waiting` is called
/// once, when patienceMs passed without an answer, so that the person can be
/// told. From then on `keepWaiting`, when given, is asked every few tens of
/// milliseconds (so it may also keep a window answering); false gives up at
/// once and returns false, and the program drops a request whose sender has
/// gone, so a file given up on is not opened there later.
bool sendToRunningInstance(const QString &absPath, int timeoutMs,
    const std::function<void()> &waiting = {}, int patienceMs = HandOverPatienceMs,
    const std::function<bool()> &keepWaiting = {});
/// The same over an explicit socket.
bool sendToRunningInstance(const QString &socketPath, const QString &absPath, int timeoutMs,
    const std::function<void()> &waiting = {}, int patienceMs = HandOverPatienceMs,
    const std::function<bool()> &keepWaiting = {});

namespace Internal {

/// The bytes of one open request: "LXOPEN01", the path's length as 4 bytes,
/// most significant first, then the path's file-system bytes.
QByteArray encodeOpenRequest(const QByteArray &pathBytes);
/// True when the process at the other end of a connected local socket has
/// closed its end (it gave up waiting, or ended).
bool peerHasHungUp(qintptr socketDescriptor);
/// The user id of the process at the other end of a connected local socket,
/// or -1 when the system does not say.
qint64 peerUserId(qintptr socketDescriptor);

} // namespace Internal

} // namespace lexoria
