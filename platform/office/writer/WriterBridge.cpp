/*
 * Talks to the bridge inside Writer over a Unix stream socket. Connect opens the socket; Call
 * sends one JSON request as a local frame, then reads back a 4-byte big-endian length and that
 * many bytes, with poll-based deadlines on both. Any send or receive failure makes giveUp close
 * the connection, so every later call throws Disconnected until Connect succeeds again. AbortCall,
 * from another thread, shuts the socket down under m_abortMutex to wake the waiting poll, and
 * m_inCall tells it whether there is a call to break.
 */
#include "platform/office/writer/WriterBridge.h"

#include "platform/ipc/LocalFrame.h"
#include "platform/office/ConnectionPoint.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Maps the bridge's "reason" text to a THostError reason; unknown or missing text gives Other.
THostError::TReason reasonOf(const QString &reason)
{
    if (reason == QLatin1String("closed"))
        return THostError::DocumentClosed;
    if (reason == QLatin1String("merge"))
        return THostError::MergeRefused;
    if (reason == QLatin1String("ended"))
        return THostError::Ended;
    return THostError::Other;
}

} // namespace

TWriterBridge::TFailure TWriterBridge::TFailure::TimeOut()
{
    return {THostError::NoAnswer, QStringLiteral("time-out")};
}

// The bridge lives in Writer: a connection it closes, or one that breaks off, means Writer ended.
TWriterBridge::TFailure TWriterBridge::TFailure::Closed()
{
    return {THostError::Ended, QStringLiteral("the connection was closed")};
}

TWriterBridge::TFailure TWriterBridge::TFailure::Broken() { return {THostError::Broken, systemError()}; }

TWriterBridge::~TWriterBridge()
{
    // The exchange hands the descriptor to one taker only, so it is closed at most once.
    const int socket = m_socket.exchange(-1);
    if (socket >= 0)
        ::close(socket);
}

bool TWriterBridge::Connect(const QString &socketPath, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address{};
    // The zeroed sun_path keeps the copy NUL-terminated, so a path of sizeof(sun_path) bytes or
    // more is refused.
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return fail(QStringLiteral("Not a socket path: %1").arg(socketPath));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return fail(systemError());
    // A local socket connects at once or is refused: no wait for a listener that is not there.
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        const QString reason = systemError();
        ::close(socket);
        return fail(QStringLiteral("%1: %2").arg(socketPath, reason));
    }
    // Connecting again closes the previous socket and clears m_broken, so IsConnected is true
    // again.
    const int previous = m_socket.exchange(socket);
    if (previous >= 0)
        ::close(previous);
    m_broken = false;
    return true;
}

void TWriterBridge::giveUp()
{
    m_broken = true;
    // Holding the lock keeps AbortCall from calling shutdown on a descriptor this close has just
    // released.
    const std::lock_guard<std::mutex> lock(m_abortMutex);
    const int socket = m_socket.exchange(-1);
    if (socket >= 0)
        ::close(socket);
}

void TWriterBridge::AbortCall()
{
    const std::lock_guard<std::mutex> lock(m_abortMutex);
    // Outside a call there is nothing to wake, and the connection stays usable.
    if (!m_inCall)
        return;
    m_broken = true;
    // The waiting call wakes up to a closed connection; it closes the socket itself.
    const int socket = m_socket.load();
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
}

bool TWriterBridge::sendAll(const QByteArray &bytes, qint64 deadline, TFailure &failure)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        pollfd wait{m_socket.load(), POLLOUT, 0};
        const qint64 left = deadline - QDeadlineTimer::current().deadline();
        // Each poll waits at most one second before the deadline is checked again: with 2500 ms
        // left it waits 1000, 1000, then 500 ms.
        if (left <= 0 || ::poll(&wait, 1, int(qMin<qint64>(left, 1000))) < 0) {
            if (left <= 0 || errno != EINTR) {
                failure = left <= 0 ? TFailure::TimeOut() : TFailure::Broken();
                return false;
            }
            continue;
        }
        // POLLERR and POLLHUP also lead to send, so that its error describes the failure.
        if (!(wait.revents & (POLLOUT | POLLERR | POLLHUP)))
            continue;
        // MSG_NOSIGNAL makes a vanished peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t n = ::send(wait.fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failure = n < 0 ? TFailure::Broken() : TFailure::Closed();
            return false;
        }
        sent += n;
    }
    return true;
}

bool TWriterBridge::readExactly(char *data, qsizetype size, qint64 deadline, TFailure &failure)
{
    qsizetype got = 0;
    while (got < size) {
        pollfd wait{m_socket.load(), POLLIN, 0};
        const qint64 left = deadline - QDeadlineTimer::current().deadline();
        if (left <= 0) {
            failure = TFailure::TimeOut();
            return false;
        }
        const int ready = ::poll(&wait, 1, int(qMin<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR) {
            failure = TFailure::Broken();
            return false;
        }
        // A poll that timed out or was interrupted loops back to the deadline check.
        if (ready <= 0)
            continue;
        const ssize_t n = ::recv(wait.fd, data + got, size_t(size - got), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // recv returns 0 when the peer has closed, which counts as Writer having ended.
        if (n <= 0) {
            failure = n < 0 ? TFailure::Broken() : TFailure::Closed();
            return false;
        }
        got += n;
    }
    return true;
}

QJsonValue TWriterBridge::Call(const QString &name, const QJsonArray &args, int timeoutMs)
{
    {
        const std::lock_guard<std::mutex> lock(m_abortMutex);
        if (!IsConnected())
            throw THostError("Writer is no longer connected", THostError::Disconnected);
        // The flag is set under the same lock AbortCall takes, so an abort either sees this call
        // or the check above sees the broken connection.
        m_inCall = true;
    }
    struct CallScope
    {
        std::atomic<bool> &inCall;
        // Clears m_inCall on every way out, the throws included.
        ~CallScope() { inCall = false; }
    } scope{m_inCall};
    // kLongCallTimeoutMs is a marker that is replaced by the adjustable long deadline.
    if (timeoutMs == kLongCallTimeoutMs)
        timeoutMs = m_longCallTimeoutMs;
    const QByteArray request =
        QJsonDocument(QJsonObject{{QStringLiteral("call"), name}, {QStringLiteral("args"), args}})
            .toJson(QJsonDocument::Compact);
    TFailure failure;
    QByteArray reply;
    const qint64 now = QDeadlineTimer::current().deadline();
    // Sending has its own kCallTimeoutMs limit; the reply deadline counts from the same start, so
    // timeoutMs covers sending and waiting together.
    bool answered = sendAll(EncodeLocalFrame(request), now + kCallTimeoutMs, failure);
    if (answered) {
        const qint64 deadline = now + timeoutMs;
        unsigned char header[4] = {};
        answered = readExactly(reinterpret_cast<char *>(header), 4, deadline, failure);
        // Big-endian: a header of 00 00 01 02 gives 258 bytes.
        const quint32 length =
            quint32(header[0]) << 24 | quint32(header[1]) << 16 | quint32(header[2]) << 8 | header[3];
        // Checked before resize, so a bogus header cannot force a huge allocation.
        if (answered && length > quint32(kMaxLocalFrameSize)) {
            failure = {THostError::Broken, QStringLiteral("answer too large")};
            answered = false;
        }
        if (answered) {
            reply.resize(qsizetype(length));
            answered = readExactly(reply.data(), reply.size(), deadline, failure);
        }
    }
    if (!answered) {
        // Read before giveUp sets m_broken, so only an earlier AbortCall is reported as
        // Disconnected.
        const bool aborted = m_broken;
        // A late answer would be taken for the next call's: the connection is given up, and the
        // bridge drops what Writer still produces for this call.
        giveUp();
        if (aborted)
            throw THostError("Writer is no longer connected", THostError::Disconnected);
        throw THostError(failure.text.toStdString(), failure.reason);
    }
    // A reply that is not a JSON object yields an empty object, whose missing "ok" throws "Writer
    // refused" with reason Other.
    const QJsonObject answer = QJsonDocument::fromJson(reply).object();
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        const QString text = answer.value(QStringLiteral("error")).toString();
        // A missing "record" gives 0, which Record() reports as naming no record.
        throw THostError((text.isEmpty() ? QStringLiteral("Writer refused %1").arg(name) : text).toStdString(),
                         reasonOf(answer.value(QStringLiteral("reason")).toString()),
                         answer.value(QStringLiteral("record")).toInt());
    }
    return answer.value(QStringLiteral("value"));
}
