#pragma once

#include "platform/ipc/LocalFrame.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

// Local socket server for framed documents. Accepts only peers of one uid (the own one unless a
// test says otherwise), cuts each connection's stream into frames and hands them to the handler
// on the GUI thread. A handler may wait in a nested event loop: frames of the same connection are
// queued until it returns, frames of other connections are handled inside the wait.
class TLocalFrameServer : public QObject
{
    Q_OBJECT
public:
    using FrameHandler = std::function<void(quint64 connection, const QByteArray &frame)>;

    explicit TLocalFrameServer(QObject *parent = nullptr);
    ~TLocalFrameServer() override;

    void SetFrameHandler(FrameHandler handler) { m_handler = std::move(handler); }
    void SetAllowedUid(uid_t uid) { m_allowedUid = uid; }

    // removeStale: delete a socket file left at the path first (only the instance holder may).
    bool Listen(const QString &socketPath, bool removeStale, QString *error);
    void Close();
    bool IsListening() const;
    QString SocketPath() const { return m_path; }

    bool Send(quint64 connection, const QByteArray &payload);
    // Sends to every connected client in the order they connected; returns how many got it.
    int Broadcast(const QByteArray &payload);
    int ConnectionCount() const { return int(m_connections.size()); }

private:
    struct Connection
    {
        quint64 id = 0;
        QPointer<QLocalSocket> socket;
        TLocalFrameReader reader;
        bool busy = false;
    };

    void acceptPending();
    void readConnection(quint64 id);
    void dropConnection(quint64 id);
    Connection *find(quint64 id);
    bool writeFrame(QLocalSocket *socket, const QByteArray &payload);

    QLocalServer *m_server = nullptr;
    QString m_path;
    FrameHandler m_handler;
    uid_t m_allowedUid;
    quint64 m_nextId = 1;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

// True when the peer of the connected local socket runs under `uid`.
bool LocalPeerHasUid(qintptr socketDescriptor, uid_t uid);
