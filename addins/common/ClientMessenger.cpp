/*
 * Sends window messages to the client as request/reply frames over its message socket. The
 * dispatcher builds the request, it is sent with the given timeout, and the reply is parsed into
 * the integer result. An empty socket path, a failed request or an unparsable reply each give
 * nullopt.
 */
#include "addins/common/ClientMessenger.h"

#include "client/ipc/ClientSocketPaths.h"
#include "client/ipc/WindowMessageDispatcher.h"
#include "platform/ipc/LocalFrameClient.h"

QString TClientMessenger::socketPath() const
{
    return m_socketPath.isEmpty() ? ClientMessageSocketPath() : m_socketPath;
}

bool TClientMessenger::ClientWindowExists()
{
    const QString path = socketPath();
    TLocalFrameClient probe;
    return !path.isEmpty() && probe.Connect(path, 1000);
}

std::optional<qint64> TClientMessenger::Send(const QString &message, qint64 wParam, qint64 lParam, int timeoutMs,
                                             const QString &data)
{
    const QString path = socketPath();
    if (path.isEmpty())
        return std::nullopt;
    QByteArray reply;
    if (!TLocalFrameClient::Request(path, TWindowMessageDispatcher::BuildRequest(message, wParam, lParam, data),
                                    timeoutMs, reply))
        return std::nullopt;
    qint64 result = 0;
    if (!TWindowMessageDispatcher::ParseReply(reply, result))
        return std::nullopt;
    return result;
}
