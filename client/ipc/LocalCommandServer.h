#pragma once

#include "client/core/ClientCommandTarget.h"
#include "platform/ipc/LocalFrameServer.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// One of the client's local command sockets: the named pipe or the registered-message socket.
// Both carry out every request frame through a dispatcher; they differ in where the answer goes.
// A request may be answered later (a job's end); the requests of one connection are handled one
// after the other, each once the one before has been answered. An answer whose requester has
// gone meanwhile is dropped.
class TLocalCommandServer : public QObject
{
    Q_OBJECT
public:
    // Called once: the answer (none for a request that gets no answer). Copies share one answer.
    using ReplyFunction = std::function<void(const std::optional<QByteArray> &answer)>;
    using Dispatcher = std::function<void(const QByteArray &request, const ReplyFunction &reply)>;

    // Requester: the answer goes back on the connection the request came from (registered
    // messages). Everyone: it goes to every connected client (the pipe; the add-ins take the
    // first answer of the kind they wait for).
    enum class TReplyRouting { Requester, Everyone };

    TLocalCommandServer(Dispatcher dispatcher, TReplyRouting routing, QObject *parent = nullptr);

    // The pipe: pipe documents in, the answer document to every client.
    static std::unique_ptr<TLocalCommandServer> CreatePipeServer(IClientCommandTarget &target);
    // The message socket: registered-message frames in, the reply frame to the requester.
    static std::unique_ptr<TLocalCommandServer> CreateMessageServer(IClientCommandTarget &target);

    bool Listen(const QString &socketPath, bool removeStale, QString *error = nullptr);
    void Close() { m_server.Close(); }
    bool IsListening() const { return m_server.IsListening(); }
    TLocalFrameServer &FrameServer() { return m_server; }
    // Sends an answer as this socket routes it.
    void Answer(quint64 connection, const QByteArray &answer);

private:
    void handleFrame(quint64 connection, const QByteArray &frame);

    TLocalFrameServer m_server;
    Dispatcher m_dispatcher;
    TReplyRouting m_routing;
};
