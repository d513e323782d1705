#pragma once

#include "platform/ipc/LocalFrameClient.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The client end of the client's named pipe as the add-ins use it: whole documents out, whole
// answer documents in. A seam, so the channel's tests play the client in virtual time.
class IAddinPipe
{
public:
    virtual ~IAddinPipe() = default;
    virtual bool IsConnected() const = 0;
    // Tries to connect, waiting up to `timeoutMs` for the pipe; a failure is not reported.
    virtual void Connect(int timeoutMs) = 0;
    // Sends one document as one message; false when the pipe did not take it.
    virtual bool Send(const QByteArray &document) = 0;
    // The answer documents that have arrived so far, oldest first.
    virtual QList<QByteArray> TakeAnswers() = 0;
};

// The pipe of this user's client (runtime folder + GetPipeServerName()).
class TLocalAddinPipe : public IAddinPipe
{
public:
    // An empty path means this user's client pipe.
    explicit TLocalAddinPipe(const QString &socketPath = QString());

    bool IsConnected() const override { return m_client.IsConnected(); }
    void Connect(int timeoutMs) override;
    bool Send(const QByteArray &document) override;
    QList<QByteArray> TakeAnswers() override;

private:
    QString m_socketPath;
    TLocalFrameClient m_client;
};
