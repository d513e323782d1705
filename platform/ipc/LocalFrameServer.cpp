#include "platform/ipc/LocalFrameServer.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The undefined-behaviour sanitizer checks a call through a vtable with a pipe, which it cannot
// create while the process is out of descriptors: that is exactly when the accepting code runs, so
// it is left out of that one check.
#define QV_NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))

// How long accepting pauses when the process or the system is out of descriptors.
constexpr int kAcceptRetryMs = 100;

int openSpareDescriptor() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

int acceptOne(int listenFd)
{
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0 || (errno != EINTR && errno != ECONNABORTED))
            return fd;
    }
}

} // namespace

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
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Cannot listen on %1: %2").arg(socketPath, why);
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    };
    const QByteArray name = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path))
        return fail(QStringLiteral("the path is empty or too long"));
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (removeStale) {
        struct stat old
        {
        };
        if (::lstat(name.constData(), &old) == 0 && S_ISSOCK(old.st_mode))
            ::unlink(name.constData());
    }
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (::bind(m_listenFd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // The runtime folder is private already; the socket itself is for the user only as well.
    if (::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(m_listenFd, SOMAXCONN) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(name.constData());
        return fail(why);
    }
    struct stat own
    {
    };
    ::stat(name.constData(), &own);
    m_socketInode = own.st_ino;
    m_socketDevice = own.st_dev;
    m_path = socketPath;
    m_spareFd = openSpareDescriptor();
    m_notifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TLocalFrameServer::acceptPending);
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &TLocalFrameServer::resumeAccepting);
    return true;
}

void TLocalFrameServer::Close()
{
    // The connections leave the list, and their sockets stop reporting to this server, before any
    // socket waits: a wait lets a socket report its peer gone, and its handler would change the
    // list under this loop. A handler still on the stack finds its connection gone.
    const auto connections = std::exchange(m_connections, {});
    for (const auto &entry : connections)
        if (entry.second->socket)
            entry.second->socket->disconnect(this);
    for (const auto &entry : connections) {
        const Connection &connection = *entry.second;
        // Let answers already queued reach their clients before the sockets go.
        if (QLocalSocket *socket = connection.socket; socket && !connection.gone && socket->bytesToWrite() > 0)
            socket->waitForBytesWritten(200);
        retireSocket(connection.socket);
    }
    delete m_notifier;
    m_notifier = nullptr;
    delete m_retryTimer;
    m_retryTimer = nullptr;
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        // Remove the socket file only while it is still ours.
        const QByteArray name = QFile::encodeName(m_path);
        struct stat info
        {
        };
        if (::lstat(name.constData(), &info) == 0 && info.st_ino == m_socketInode && info.st_dev == m_socketDevice)
            ::unlink(name.constData());
    }
    if (m_spareFd >= 0) {
        ::close(m_spareFd);
        m_spareFd = -1;
    }
    if (m_handlersRunning == 0)
        deleteRetiredSockets();
}

int TLocalFrameServer::ConnectionCount() const
{
    int count = 0;
    for (const auto &entry : m_connections)
        if (!entry.second->gone)
            ++count;
    return count;
}

QV_NO_VPTR_CHECK void TLocalFrameServer::pauseAccepting()
{
    if (!m_notifier || !m_retryTimer)
        return;
    m_notifier->setEnabled(false);
    m_retryTimer->start(kAcceptRetryMs);
}

QV_NO_VPTR_CHECK void TLocalFrameServer::resumeAccepting()
{
    if (m_notifier)
        m_notifier->setEnabled(true);
    acceptPending();
}

QV_NO_VPTR_CHECK void TLocalFrameServer::acceptPending()
{
    while (m_listenFd >= 0) {
        const int fd = acceptOne(m_listenFd);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: give the spare one up for a moment to turn the waiting
                // client away, instead of leaving it hanging or losing the listening socket.
                if (m_spareFd >= 0) {
                    ::close(m_spareFd);
                    const int excess = acceptOne(m_listenFd);
                    if (excess >= 0)
                        ::close(excess);
                    m_spareFd = openSpareDescriptor();
                }
            }
            pauseAccepting();
            return;
        }
        if (ConnectionCount() >= m_maxConnections || !LocalPeerHasUid(fd, m_allowedUid)) {
            ::close(fd);
            continue;
        }
        auto *socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
            ::close(fd);
            delete socket;
            continue;
        }
        const quint64 id = m_nextId++;
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        m_connections.emplace(id, std::move(connection));
        connect(socket, &QLocalSocket::readyRead, this, [this, id] { readConnection(id); });
        connect(socket, &QLocalSocket::disconnected, this, [this, id] { dropConnection(id); });
        // Bytes that came with the connection are announced by the socket's own notifier.
        QMetaObject::invokeMethod(
            this, [this, id] { readConnection(id); }, Qt::QueuedConnection);
    }
}

TLocalFrameServer::Connection *TLocalFrameServer::find(quint64 id)
{
    const auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second.get();
}

void TLocalFrameServer::readConnection(quint64 id)
{
    Connection *connection = find(id);
    if (!connection || connection->gone || !connection->socket)
        return;
    connection->reader.Append(connection->socket->readAll());
    if (connection->busy)
        return; // the running handler's connection is read again when it returns
    QByteArray frame;
    const auto result = connection->reader.Next(frame);
    if (result == TLocalFrameReader::Result::TooLarge) {
        dropConnection(id);
        return;
    }
    if (result == TLocalFrameReader::Result::NeedMore)
        return;
    // One request per pass of the event loop: the answers so far are written meanwhile (all in
    // one write per client), and other clients get their turn.
    connection->busy = true;
    if (m_handler) {
        const QPointer<TLocalFrameServer> self(this);
        ++m_handlersRunning;
        connection->inHandler = true;
        m_handler(id, frame);
        // The handler may have waited: the server or this connection can be gone by now.
        if (!self)
            return;
        --m_handlersRunning;
        if (Connection *stillThere = find(id))
            stillThere->inHandler = false;
    }
    connection = find(id);
    if (connection && !connection->held)
        finishFrame(id, *connection);
    if (m_handlersRunning == 0)
        deleteRetiredSockets();
}

void TLocalFrameServer::finishFrame(quint64 id, Connection &connection)
{
    connection.busy = false;
    if (connection.gone || !connection.socket)
        dropConnection(id);
    else
        QMetaObject::invokeMethod(
            this, [this, id] { readConnection(id); }, Qt::QueuedConnection);
}

void TLocalFrameServer::Hold(quint64 id)
{
    if (Connection *connection = find(id))
        connection->held = true;
}

void TLocalFrameServer::Release(quint64 id)
{
    Connection *connection = find(id);
    if (!connection || !connection->held)
        return;
    connection->held = false;
    // Still inside its handler, the connection goes on when the handler returns.
    if (!connection->inHandler)
        finishFrame(id, *connection);
}

void TLocalFrameServer::dropConnection(quint64 id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection &connection = *it->second;
    if (connection.busy) {
        // Its handler is still on the stack, inside the socket's own signal: close the socket now,
        // remove the connection when the handler returns.
        if (!connection.gone && connection.socket) {
            connection.socket->disconnect(this);
            connection.socket->abort();
        }
        connection.gone = true;
        return;
    }
    retireSocket(connection.socket);
    m_connections.erase(it);
}

void TLocalFrameServer::retireSocket(QLocalSocket *socket)
{
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    // A nested event loop would carry out a deferred delete at once, while a signal of the
    // socket may still be running below it.
    if (m_handlersRunning > 0)
        m_retired.append(socket);
    else
        socket->deleteLater();
}

void TLocalFrameServer::deleteRetiredSockets()
{
    const auto retired = std::exchange(m_retired, {});
    for (const auto &socket : retired)
        if (socket)
            socket->deleteLater();
}

bool TLocalFrameServer::writeFrame(quint64 id, Connection &connection, const QByteArray &frame, bool flush)
{
    QLocalSocket *socket = connection.socket;
    if (!socket || connection.gone || socket->state() != QLocalSocket::ConnectedState)
        return false;
    if (socket->bytesToWrite() + frame.size() > m_maxUnsentBytes) {
        // A peer that does not read its answers must not make the client grow without bound.
        dropConnection(id);
        return false;
    }
    if (socket->write(frame) != frame.size())
        return false;
    if (flush)
        socket->flush();
    return true;
}

bool TLocalFrameServer::Send(quint64 connection, const QByteArray &payload)
{
    Connection *target = find(connection);
    if (!target || payload.size() > kMaxLocalFrameSize)
        return false;
    // A reply can come before long work of its handler (the attachment's), so it leaves now.
    return writeFrame(connection, *target, EncodeLocalFrame(payload), true);
}

int TLocalFrameServer::Broadcast(const QByteArray &payload)
{
    if (payload.size() > kMaxLocalFrameSize)
        return 0;
    const QByteArray frame = EncodeLocalFrame(payload);
    // Collect first: a write can report a broken peer and change the list.
    std::vector<quint64> ids;
    ids.reserve(m_connections.size());
    for (const auto &entry : m_connections)
        ids.push_back(entry.first);
    // Written when the event loop runs next, which it does before the next request: a write
    // call per client and answer would cost more than the answers themselves.
    int sent = 0;
    for (const quint64 id : ids)
        if (Connection *connection = find(id); connection && writeFrame(id, *connection, frame, false))
            ++sent;
    return sent;
}
