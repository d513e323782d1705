#include "client/ipc/LocalCommandServer.h"

#include "client/ipc/PipeCommandDispatcher.h"
#include "client/ipc/WindowMessageDispatcher.h"

#include <QPointer>

TLocalCommandServer::TLocalCommandServer(Dispatcher dispatcher, TReplyRouting routing, QObject *parent)
    : QObject(parent), m_dispatcher(std::move(dispatcher)), m_routing(routing)
{
    m_server.SetFrameHandler([this](quint64 connection, const QByteArray &frame) { handleFrame(connection, frame); });
}

std::unique_ptr<TLocalCommandServer> TLocalCommandServer::CreatePipeServer(IClientCommandTarget &target)
{
    auto dispatcher = std::make_shared<TPipeCommandDispatcher>(target);
    return std::make_unique<TLocalCommandServer>(
        [dispatcher](const QByteArray &request, const ReplyFunction &reply) {
            if (const auto answer = dispatcher->Handle(request))
                reply(*answer);
        },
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

void TLocalCommandServer::handleFrame(quint64 connection, const QByteArray &frame)
{
    // The dispatcher may wait in a box; the server can be gone when the answer is ready.
    const QPointer<TLocalCommandServer> self(this);
    m_dispatcher(frame, [self, connection](const QByteArray &answer) {
        if (!self)
            return;
        if (self->m_routing == TReplyRouting::Everyone)
            self->m_server.Broadcast(answer);
        else
            self->m_server.Send(connection, answer);
    });
}
