#pragma once

#include "client/ipc/PipeCommandDispatcher.h"
#include "platform/ipc/LocalFrameServer.h"

// The client's named pipe: every request document is carried out, and its answer goes to every
// connected client (the add-ins take the first answer of the kind they wait for).
class TClientPipeServer : public QObject
{
    Q_OBJECT
public:
    explicit TClientPipeServer(IClientCommandTarget &target, QObject *parent = nullptr);

    bool Listen(const QString &socketPath, bool removeStale, QString *error = nullptr);
    void Close() { m_server.Close(); }
    bool IsListening() const { return m_server.IsListening(); }
    TLocalFrameServer &FrameServer() { return m_server; }

private:
    TLocalFrameServer m_server;
    TPipeCommandDispatcher m_dispatcher;
};
