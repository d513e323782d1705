/*
 * Drives one blocking local-socket connection: Connect resets the reader and the broken flag,
 * SendFrame encodes and writes a frame, and ReadFrame or TryTakeFrame pull answers through the
 * reader. Once a too-large prefix arrives the connection stays broken until the next Connect.
 * Request chains these steps on a fresh client under one deadline.
 */
#include "platform/ipc/LocalFrameClient.h"

#include <QDeadlineTimer>

namespace {
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}
} // namespace

bool TLocalFrameClient::Connect(const QString &socketPath, int timeoutMs, QString *error)
{
    // A fresh reader drops bytes left from an earlier connection, which would otherwise be read as
    // the start of the first answer.
    m_reader = TLocalFrameReader();
    m_broken = false;
    m_socket.abort();
    m_socket.connectToServer(socketPath);
    if (!m_socket.waitForConnected(timeoutMs)) {
        setError(error, QStringLiteral("Cannot connect to %1: %2").arg(socketPath, m_socket.errorString()));
        return false;
    }
    return true;
}

void TLocalFrameClient::Disconnect()
{
    if (m_socket.state() == QLocalSocket::ConnectedState) {
        m_socket.flush();
        m_socket.disconnectFromServer();
        if (m_socket.state() != QLocalSocket::UnconnectedState)
            m_socket.waitForDisconnected(200);
    }
    // Abort leaves the socket unconnected at once, also when the polite disconnect did not finish
    // within its wait.
    m_socket.abort();
}

bool TLocalFrameClient::SendRaw(const QByteArray &bytes, int timeoutMs, QString *error)
{
    if (m_socket.write(bytes) != bytes.size()) {
        setError(error, QStringLiteral("Cannot send: %1").arg(m_socket.errorString()));
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    // Write only queues the bytes; the loop waits until all have left, with one deadline shared by
    // every pass.
    while (m_socket.bytesToWrite() > 0) {
        if (!m_socket.waitForBytesWritten(int(deadline.remainingTime()))) {
            setError(error, QStringLiteral("Cannot send: %1").arg(m_socket.errorString()));
            return false;
        }
    }
    return true;
}

bool TLocalFrameClient::SendFrame(const QByteArray &payload, int timeoutMs, QString *error)
{
    if (payload.size() > kMaxLocalFrameSize) {
        setError(error, QStringLiteral("The document is larger than 1 MiB"));
        return false;
    }
    return SendRaw(EncodeLocalFrame(payload), timeoutMs, error);
}

bool TLocalFrameClient::TryTakeFrame(QByteArray &payload)
{
    if (m_broken)
        return false;
    m_reader.Append(m_socket.readAll());
    const auto result = m_reader.Next(payload);
    // The reader keeps answering TooLarge for the same prefix without consuming it, so the flag
    // ends reading on this connection.
    if (result == TLocalFrameReader::Result::TooLarge)
        m_broken = true;
    return result == TLocalFrameReader::Result::Frame;
}

bool TLocalFrameClient::ReadFrame(QByteArray &payload, int timeoutMs, QString *error)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (TryTakeFrame(payload))
            return true;
        if (m_broken) {
            setError(error, QStringLiteral("The answer is larger than 1 MiB"));
            return false;
        }
        // When the time is up or nothing more arrives, one last take catches bytes that came with
        // the final wait; the socket state then tells a timeout from a closed peer.
        if (deadline.hasExpired() || !m_socket.waitForReadyRead(int(deadline.remainingTime()))) {
            if (TryTakeFrame(payload))
                return true;
            setError(error, m_socket.state() == QLocalSocket::ConnectedState
                                ? QStringLiteral("No answer in time")
                                : QStringLiteral("The connection closed without an answer"));
            return false;
        }
    }
}

bool TLocalFrameClient::Request(const QString &socketPath, const QByteArray &payload, int timeoutMs, QByteArray &reply,
                                QString *error)
{
    TLocalFrameClient client;
    // One deadline spans connect, send and read: with 500 ms and a connect taking 120, sending and
    // reading share the remaining 380, and each step is given at least 1 ms.
    QDeadlineTimer deadline(timeoutMs);
    if (!client.Connect(socketPath, timeoutMs, error))
        return false;
    if (!client.SendFrame(payload, int(qMax<qint64>(1, deadline.remainingTime())), error))
        return false;
    const bool ok = client.ReadFrame(reply, int(qMax<qint64>(1, deadline.remainingTime())), error);
    // The client is a local, so it is disconnected here whether or not an answer came.
    client.Disconnect();
    return ok;
}
