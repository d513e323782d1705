#include "platform/ipc/LocalFrameServer.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

bool LocalPeerHasUid(qintptr socketDescriptor, uid_t uid)
{
    struct ucred credentials
    {
    };
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return size == sizeof(credentials) && credentials.uid == uid;
}

TLocalFrameServer::TLocalFrameServer(QObject *parent) : QObject(parent), m_allowedUid(::geteuid()) {}

TLocalFrameServer::~TLocalFrameServer() { Close(); }

bool TLocalFrameServer::Listen(const QString &socketPath, bool removeStale, QString *error)
{
    Close();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(256);
    if (removeStale)
        QLocalServer::removeServer(socketPath);
    if (!m_server->listen(socketPath)) {
        if (error)
            *error = QStringLiteral("Cannot listen on %1: %2").arg(socketPath, m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_path = socketPath;
    connect(m_server, &QLocalServer::newConnection, this, &TLocalFrameServer::acceptPending);
    return true;
}

void TLocalFrameServer::Close()
{
    // Let answers already queued reach their clients before the sockets go.
    for (auto &connection : m_connections) {
        if (QLocalSocket *socket = connection->socket) {
            socket->disconnect(this);
            if (socket->bytesToWrite() > 0)
                socket->waitForBytesWritten(200);
            socket->abort();
            socket->deleteLater();
        }
    }
    m_connections.clear();
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

bool TLocalFrameServer::IsListening() const { return m_server && m_server->isListening(); }

void TLocalFrameServer::acceptPending()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        if (!LocalPeerHasUid(socket->socketDescriptor(), m_allowedUid)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto connection = std::make_unique<Connection>();
        const quint64 id = m_nextId++;
        connection->id = id;
        connection->socket = socket;
        m_connections.push_back(std::move(connection));
        connect(socket, &QLocalSocket::readyRead, this, [this, id] { readConnection(id); });
        connect(socket, &QLocalSocket::disconnected, this, [this, id] { dropConnection(id); });
        if (socket->bytesAvailable() > 0)
            readConnection(id);
    }
}

TLocalFrameServer::Connection *TLocalFrameServer::find(quint64 id)
{
    for (auto &connection : m_connections)
        if (connection->id == id)
            return connection.get();
    return nullptr;
}

void TLocalFrameServer::readConnection(quint64 id)
{
    Connection *connection = find(id);
    if (!connection || !connection->socket)
        return;
    connection->reader.Append(connection->socket->readAll());
    if (connection->busy)
        return; // the running handler picks the frame up when it returns
    connection->busy = true;
    const QPointer<TLocalFrameServer> self(this);
    for (;;) {
        QByteArray frame;
        const auto result = connection->reader.Next(frame);
        if (result == TLocalFrameReader::Result::TooLarge) {
            dropConnection(id);
            return;
        }
        if (result == TLocalFrameReader::Result::NeedMore)
            break;
        if (m_handler)
            m_handler(id, frame);
        // The handler may have waited: the server or this connection can be gone by now.
        if (!self)
            return;
        connection = find(id);
        if (!connection || !connection->socket)
            return;
        connection->reader.Append(connection->socket->readAll());
    }
    connection->busy = false;
}

void TLocalFrameServer::dropConnection(quint64 id)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if ((*it)->id != id)
            continue;
        if (QLocalSocket *socket = (*it)->socket) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
        m_connections.erase(it);
        return;
    }
}

bool TLocalFrameServer::writeFrame(QLocalSocket *socket, const QByteArray &payload)
{
    if (!socket || payload.size() > kMaxLocalFrameSize || socket->state() != QLocalSocket::ConnectedState)
        return false;
    const QByteArray frame = EncodeLocalFrame(payload);
    if (socket->write(frame) != frame.size())
        return false;
    socket->flush();
    return true;
}

bool TLocalFrameServer::Send(quint64 connection, const QByteArray &payload)
{
    Connection *target = find(connection);
    return target && writeFrame(target->socket, payload);
}

int TLocalFrameServer::Broadcast(const QByteArray &payload)
{
    int sent = 0;
    // Collect first: a write can report a broken peer and change the list.
    QList<QPointer<QLocalSocket>> sockets;
    for (auto &connection : m_connections)
        sockets.append(connection->socket);
    for (const auto &socket : sockets)
        if (writeFrame(socket, payload))
            ++sent;
    return sent;
}
