// The floor of the start-up bench: a bare Qt Widgets program with a local server that answers
// every frame (4-byte big-endian length, then the payload) with one fixed status frame, as a
// client answers CheckStatus. It links Qt alone, nothing of the project.
#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <QtEndian>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QWidget window; // never shown, as the client's main window
    QLocalServer::removeServer(QString::fromLocal8Bit(argv[1]));
    QLocalServer server;
    if (!server.listen(QString::fromLocal8Bit(argv[1])))
        return 1;
    QObject::connect(&server, &QLocalServer::newConnection, [&server] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                while (socket->bytesAvailable() >= 4) {
                    uchar head[4];
                    socket->peek(reinterpret_cast<char *>(head), 4);
                    const quint32 length = qFromBigEndian<quint32>(head);
                    if (socket->bytesAvailable() < 4 + qint64(length))
                        return;
                    socket->read(4 + qint64(length));
                    const QByteArray answer = "<?xml version=\"1.0\"?><QuorvaneMessage><Command>StatusAnswer</Command>"
                                              "<Status>1</Status></QuorvaneMessage>";
                    uchar size[4];
                    qToBigEndian<quint32>(quint32(answer.size()), size);
                    socket->write(reinterpret_cast<const char *>(size), 4);
                    socket->write(answer);
                }
            });
        }
    });
    return QApplication::exec();
}
