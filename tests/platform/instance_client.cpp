// The other end of an open request, in a process of its own:
//   lexoria_instance_client send SOCKET PATH   through sendToRunningInstance
//   lexoria_instance_client wait SOCKET PATH   the same, waiting as long as the
//                                              server lives ("waiting" on
//                                              standard error when told)
//   lexoria_instance_client giveup SOCKET PATH the same, giving up as soon as
//                                              it has told
//   lexoria_instance_client raw SOCKET PATH    the request bytes alone, with
//                                              no check of the server's user
// Exit code 0 when the server accepted the path, 1 otherwise.
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QByteArray mode = argv[1];
    const QString socketPath = QFile::decodeName(argv[2]);
    if (mode == "send")
        return lexoria::sendToRunningInstance(socketPath, QFile::decodeName(argv[3]), 5000) ? 0 : 1;
    if (mode == "wait") {
        const auto told = [] { std::fputs("waiting\n", stderr); };
        return lexoria::sendToRunningInstance(
                   socketPath, QFile::decodeName(argv[3]), -1, told, 1000)
            ? 0
            : 1;
    }
    if (mode == "giveup") {
        const auto told = [] { std::fputs("waiting\n", stderr); };
        return lexoria::sendToRunningInstance(
                   socketPath, QFile::decodeName(argv[3]), -1, told, 300, [] { return false; })
            ? 0
            : 1;
    }

    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000))
        return 1;
    socket.write(lexoria::Internal::encodeOpenRequest(argv[3]));
    socket.waitForBytesWritten(5000);
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(5000))
            return 1;
    }
    return socket.read(1) == "K" ? 0 : 1;
}
