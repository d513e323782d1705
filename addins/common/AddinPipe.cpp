/*
 * Local add-in pipe over a frame client. The socket path falls back to the user's client pipe when
 * none was given, each send waits at most 1000 ms, and answers are drained without blocking.
 */
#include "addins/common/AddinPipe.h"

#include "client/ipc/ClientSocketPaths.h"

TLocalAddinPipe::TLocalAddinPipe(const QString &socketPath) : m_socketPath(socketPath) {}

void TLocalAddinPipe::Connect(int timeoutMs)
{
    const QString path = m_socketPath.isEmpty() ? ClientPipeSocketPath() : m_socketPath;
    if (!path.isEmpty())
        m_client.Connect(path, timeoutMs);
}

bool TLocalAddinPipe::Send(const QByteArray &document) { return m_client.SendFrame(document, 1000); }

QList<QByteArray> TLocalAddinPipe::TakeAnswers()
{
    QList<QByteArray> answers;
    // The waits ask at every step, also while the client is not there yet.
    if (!IsConnected())
        return answers;
    QByteArray frame;
    while (m_client.TryTakeFrame(frame))
        answers.append(frame);
    return answers;
}
