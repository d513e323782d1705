/*
 * Passes each pipe frame to the dispatcher and waits for its answer. Any answer goes to every
 * connected client, not only the sender.
 */
#include "client/ipc/ClientPipeServer.h"

#include <QPointer>

TClientPipeServer::TClientPipeServer(IClientCommandTarget &target, QObject *parent)
    : QObject(parent), m_dispatcher(target)
{
    m_server.SetFrameHandler([this](quint64, const QByteArray &frame) {
        // Taken before handling, so a broadcast is only tried while this object still exists;
        // without an answer nothing is sent.
        const QPointer<TClientPipeServer> self(this);
        const auto answer = m_dispatcher.Handle(frame);
        if (self && answer)
            m_server.Broadcast(*answer);
    });
}

bool TClientPipeServer::Listen(const QString &socketPath, bool removeStale, QString *error)
{
    return m_server.Listen(socketPath, removeStale, error);
}
