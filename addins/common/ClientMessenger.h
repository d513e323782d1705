#pragma once

#include <QString>

#include <optional>

// Registered window messages to this user's client: a request on the client's message socket and
// its reply, never a broadcast whose result could be another program's.
class IClientMessenger
{
public:
    virtual ~IClientMessenger() = default;
    // The client's message window exists: its socket accepts a connection.
    virtual bool ClientWindowExists() = 0;
    // Sends and waits up to `timeoutMs` for the result; nullopt when no result came. `data` is the
    // message's text (a file name), if it carries one.
    virtual std::optional<qint64> Send(const QString &message, qint64 wParam, qint64 lParam, int timeoutMs,
                                       const QString &data = QString()) = 0;
};

class TClientMessenger : public IClientMessenger
{
public:
    // An empty path means this user's client.
    explicit TClientMessenger(const QString &socketPath = QString()) : m_socketPath(socketPath) {}
    bool ClientWindowExists() override;
    std::optional<qint64> Send(const QString &message, qint64 wParam, qint64 lParam, int timeoutMs,
                               const QString &data = QString()) override;

private:
    QString socketPath() const;
    QString m_socketPath;
};
