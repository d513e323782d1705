#pragma once

#include "platform/ipc/LocalFrame.h"

#include <QLocalSocket>
#include <QString>

// Client side of the framed local sockets: used by the sender tool, the add-ins and the tests.
class TLocalFrameClient
{
public:
    bool Connect(const QString &socketPath, int timeoutMs, QString *error = nullptr);
    void Disconnect();
    bool IsConnected() const { return m_socket.state() == QLocalSocket::ConnectedState; }

    bool SendFrame(const QByteArray &payload, int timeoutMs, QString *error = nullptr);
    bool SendRaw(const QByteArray &bytes, int timeoutMs, QString *error = nullptr);
    // Blocks (without an event loop) until one frame arrives or the time runs out.
    bool ReadFrame(QByteArray &payload, int timeoutMs, QString *error = nullptr);
    // Takes a frame out of what has arrived so far; for callers that run an event loop.
    bool TryTakeFrame(QByteArray &payload);

    // Connect, send one frame, wait for one reply frame.
    static bool Request(const QString &socketPath, const QByteArray &payload, int timeoutMs, QByteArray &reply,
                        QString *error = nullptr);

private:
    QLocalSocket m_socket;
    TLocalFrameReader m_reader;
    bool m_broken = false;
};
