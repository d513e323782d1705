#pragma once

#include "client/ipc/WindowMessageDispatcher.h"
#include "platform/ipc/LocalFrameServer.h"

// The client's registered window messages, received on the message socket; each request gets
// its reply on the connection it came from.
class TClientMessageServer : public QObject
{
    Q_OBJECT
public:
    explicit TClientMessageServer(IClientCommandTarget &target, QObject *parent = nullptr);

    bool Listen(const QString &socketPath, bool removeStale, QString *error = nullptr);
    void Close() { m_server.Close(); }
    bool IsListening() const { return m_server.IsListening(); }
    TLocalFrameServer &FrameServer() { return m_server; }

private:
    TLocalFrameServer m_server;
    TWindowMessageDispatcher m_dispatcher;
};
