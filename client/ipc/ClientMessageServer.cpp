/*
 * Joins the frame server to the window message dispatcher. Each received frame goes to the
 * dispatcher together with a callback that sends the reply back on the connection the frame came
 * from.
 */
#include "client/ipc/ClientMessageServer.h"

#include <QPointer>

TClientMessageServer::TClientMessageServer(IClientCommandTarget &target, QObject *parent)
    : QObject(parent), m_dispatcher(target)
{
    m_server.SetFrameHandler([this](quint64 connection, const QByteArray &frame) {
        // If the reply callback runs after this object is gone, the guarded pointer turns null and
        // the reply is dropped.
        const QPointer<TClientMessageServer> self(this);
        m_dispatcher.Handle(frame, [self, connection](const QByteArray &reply) {
            if (self)
                self->m_server.Send(connection, reply);
        });
    });
}

bool TClientMessageServer::Listen(const QString &socketPath, bool removeStale, QString *error)
{
    return m_server.Listen(socketPath, removeStale, error);
}
