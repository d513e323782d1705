#pragma once

#include "platform/ipc/LocalFrame.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

// Local socket server for framed documents. Accepts only peers of one uid (the own one unless a
// test says otherwise), cuts each connection's stream into frames and hands them to the handler
// on the GUI thread. A handler may answer later (Hold, then Release): frames of the same connection
// wait until it has, frames of other connections are handled meanwhile. A handler may also wait
// in a nested event loop; a socket whose peer goes away meanwhile is only deleted once no handler
// runs any more.
//
// Limits: at most MaxConnections() clients (further ones are closed at once), at most
// MaxUnsentBytes() of answers waiting for one client (a client that does not read is dropped).
// Running out of descriptors pauses accepting for a moment instead of closing the server.
class TLocalFrameServer : public QObject
{
    Q_OBJECT
public:
    using FrameHandler = std::function<void(quint64 connection, const QByteArray &frame)>;

    static constexpr int kDefaultMaxConnections = 256;
    static constexpr qint64 kDefaultMaxUnsentBytes = 4 * kMaxLocalFrameSize;

    explicit TLocalFrameServer(QObject *parent = nullptr);
    ~TLocalFrameServer() override;

    void SetFrameHandler(FrameHandler handler) { m_handler = std::move(handler); }
    void SetAllowedUid(uid_t uid) { m_allowedUid = uid; }
    void SetMaxConnections(int count) { m_maxConnections = count; }
    int MaxConnections() const { return m_maxConnections; }
    void SetMaxUnsentBytes(qint64 bytes) { m_maxUnsentBytes = bytes; }
    qint64 MaxUnsentBytes() const { return m_maxUnsentBytes; }

    // removeStale: delete a socket file left at the path first (only the instance holder may).
    bool Listen(const QString &socketPath, bool removeStale, QString *error);
    void Close();
    bool IsListening() const { return m_listenFd >= 0; }
    QString SocketPath() const { return m_path; }

    // From a frame handler: the connection's next frame waits until Release, which may come after
    // the handler has returned (its answer is ready later).
    void Hold(quint64 connection);
    void Release(quint64 connection);

    // False when the connection is gone or its peer reads too slowly (it is dropped then).
    bool Send(quint64 connection, const QByteArray &payload);
    // Sends to every connected client in the order they connected; returns how many got it.
    int Broadcast(const QByteArray &payload);
    int ConnectionCount() const;

private:
    struct Connection
    {
        QPointer<QLocalSocket> socket;
        TLocalFrameReader reader;
        bool busy = false;
        bool held = false;
        bool inHandler = false;
        bool gone = false;
    };

    void acceptPending();
    void pauseAccepting();
    void resumeAccepting();
    void readConnection(quint64 id);
    // The connection's frame has been answered: its next one may come.
    void finishFrame(quint64 id, Connection &connection);
    void dropConnection(quint64 id);
    void retireSocket(QLocalSocket *socket);
    void deleteRetiredSockets();
    Connection *find(quint64 id);
    bool writeFrame(quint64 id, Connection &connection, const QByteArray &frame, bool flush);

    int m_listenFd = -1;
    ino_t m_socketInode = 0;
    dev_t m_socketDevice = 0;
    int m_spareFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_retryTimer = nullptr;
    QString m_path;
    FrameHandler m_handler;
    uid_t m_allowedUid;
    int m_maxConnections = kDefaultMaxConnections;
    qint64 m_maxUnsentBytes = kDefaultMaxUnsentBytes;
    quint64 m_nextId = 1;
    int m_handlersRunning = 0;
    // Ordered by id, which is the order of connecting.
    std::map<quint64, std::unique_ptr<Connection>> m_connections;
    QList<QPointer<QLocalSocket>> m_retired;
};

// True when the peer of the connected local socket runs under `uid`.
bool LocalPeerHasUid(qintptr socketDescriptor, uid_t uid);
