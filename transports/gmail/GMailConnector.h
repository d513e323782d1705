#pragma once

#include "transports/core/AbstractConnector.h"

#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TTokenRefresh;

// Connector of the Gmail transport: keeps an OAuth access token fresh through the token refresh
// and proves it with an SMTP login. Used from the GUI thread and the contacts loader thread at
// once: its state is guarded, callers share one running refresh, and no lock is held while an
// exchange runs (the GUI thread serves events meanwhile and may come here again).
class TGMailConnector : public TAbstractConnector
{
public:
    // Milliseconds of a monotonic clock; tests pass their own.
    using TClock = std::function<qint64()>;

    explicit TGMailConnector(TClock clock = {});

    // Connects as needed; the session is the access token text.
    bool GetSession(QVariant &session, TErrorObject &error) override;
    bool IsConnectionOpen() override;
    bool Connect(TErrorObject &error) override;
    void Disconnect() override;

    QString AccessToken() const;

    // Due when the seconds since the last refresh, rounded half to even, reach lifetime - 10.
    static bool IsRefreshDue(qint64 elapsedMs, int lifetimeSeconds);
    // The proxy settings into the SMTP tunnel, the feed requests and the process proxy; all
    // emptied (direct) while the proxy is off.
    static void ApplyProxySettings();
    // "host:port" of the Gmail SMTP server.
    static QString SmtpServer();

private:
    bool RefreshToken(const QString &refreshToken, TErrorObject &error);
    bool RefreshDue() const;

    TClock m_clock;
    std::mutex m_refreshMutex;
    std::shared_ptr<TTokenRefresh> m_refresh;
    mutable QMutex m_stateMutex;
    int fAccessTokenRefreshTimeout = 0;
    std::optional<qint64> fPreviousRefreshTime;
    QString fAccessToken;
};
