/*
 * Connects a frame server to a dispatcher. Each incoming frame goes to the dispatcher with a reply
 * callback, and the answer is sent back either to its own connection or to all connections.
 * TPendingAnswer holds the connection on the frame server from the moment a frame arrives until
 * the answer is given or the last copy of the callback is destroyed. That hold is what makes one
 * connection's requests wait for each other.
 */
#include "client/ipc/LocalCommandServer.h"

#include "client/ipc/PipeCommandDispatcher.h"
#include "client/ipc/WindowMessageDispatcher.h"

#include <QPointer>

namespace {

// The answer of one request, given once; the connection's next request waits until then. A request
// that ends without an answer (dropped when the program quits) still lets the next one come.
class TPendingAnswer
{
public:
    // The hold is taken before the dispatcher runs, so an answer given synchronously inside the
    // dispatcher still finds a hold to release.
    TPendingAnswer(TLocalCommandServer &server, quint64 connection) : m_server(&server), m_connection(connection)
    {
        server.FrameServer().Hold(connection);
    }
    ~TPendingAnswer() { Give(std::nullopt); }
    TPendingAnswer(const TPendingAnswer &) = delete;
    TPendingAnswer &operator=(const TPendingAnswer &) = delete;

    void Give(const std::optional<QByteArray> &answer)
    {
        if (m_given)
            return;
        m_given = true;
        // The QPointer becomes null once the server object is destroyed; an answer that comes
        // after that is neither sent nor released.
        if (!m_server)
            return;
        if (answer)
            m_server->Answer(m_connection, *answer);
        m_server->FrameServer().Release(m_connection);
    }

private:
    QPointer<TLocalCommandServer> m_server;
    quint64 m_connection;
    bool m_given = false;
};

} // namespace

TLocalCommandServer::TLocalCommandServer(Dispatcher dispatcher, TReplyRouting routing, QObject *parent)
    : QObject(parent), m_dispatcher(std::move(dispatcher)), m_routing(routing)
{
    m_server.SetFrameHandler([this](quint64 connection, const QByteArray &frame) { handleFrame(connection, frame); });
}

std::unique_ptr<TLocalCommandServer> TLocalCommandServer::CreatePipeServer(IClientCommandTarget &target)
{
    auto dispatcher = std::make_shared<TPipeCommandDispatcher>(target);
    return std::make_unique<TLocalCommandServer>(
        [dispatcher](const QByteArray &request, const ReplyFunction &reply) { dispatcher->Handle(request, reply); },
        TReplyRouting::Everyone);
}

std::unique_ptr<TLocalCommandServer> TLocalCommandServer::CreateMessageServer(IClientCommandTarget &target)
{
    auto dispatcher = std::make_shared<TWindowMessageDispatcher>(target);
    return std::make_unique<TLocalCommandServer>(
        [dispatcher](const QByteArray &request, const ReplyFunction &reply) { dispatcher->Handle(request, reply); },
        TReplyRouting::Requester);
}

bool TLocalCommandServer::Listen(const QString &socketPath, bool removeStale, QString *error)
{
    return m_server.Listen(socketPath, removeStale, error);
}

void TLocalCommandServer::Answer(quint64 connection, const QByteArray &answer)
{
    if (m_routing == TReplyRouting::Everyone)
        m_server.Broadcast(answer);
    else
        m_server.Send(connection, answer);
}

void TLocalCommandServer::handleFrame(quint64 connection, const QByteArray &frame)
{
    // The answer may come after a job has ended; the connection's next request waits for it.
    auto pending = std::make_shared<TPendingAnswer>(*this, connection);
    // The shared_ptr is copied into the callback, so TPendingAnswer is destroyed only when the
    // dispatcher and every job that stored the callback have dropped it. A request that was never
    // answered then releases its connection without sending anything.
    m_dispatcher(frame, [pending](const std::optional<QByteArray> &answer) { pending->Give(answer); });
}
