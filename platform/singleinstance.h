#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace lexoria {

/// Receives the files that a second start (or the desktop opening a file)
/// hands to the running program, over a local socket that only the same user
/// can reach: it lies in a folder of that user's alone, carries owner-only
/// permissions, and every peer's user id is checked on connection. A request
/// is nothing but one absolute file path; anything else is dropped unread.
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

signals:
    /// A verified request: an absolute path, representable as a QString.
    void openRequested(const QString &path);

private:
    void acceptConnections();
    void readRequest(QLocalSocket *socket);

    QString m_socketPath;
    bool m_worldAccessible = false;
    QLocalServer *m_server = nullptr;
};

/// Hands `absPath` to the program serving the per-user socket. False when
/// none answers within timeoutMs (then this run starts normally), or when
/// the path is not absolute or not representable as bytes.
bool sendToRunningInstance(const QString &absPath, int timeoutMs);
/// The same over an explicit socket.
bool sendToRunningInstance(const QString &socketPath, const QString &absPath, int timeoutMs);

namespace Internal {

/// The bytes of one open request: "LXOPEN01", the path's length as 4 bytes,
/// most significant first, then the path's file-system bytes.
QByteArray encodeOpenRequest(const QByteArray &pathBytes);
/// The user id of the process at the other end of a connected local socket,
/// or -1 when the system does not say.
qint64 peerUserId(qintptr socketDescriptor);

} // namespace Internal

} // namespace lexoria
