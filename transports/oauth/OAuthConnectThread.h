#pragma once

#include "commons_clients/records/ErrorObject.h"

#include <QString>
#include <QThread>

// Turns a stored refresh token into a fresh access token on its own thread. Kind 1 is Google,
// kind 2 Microsoft (Exchange Online). Callers wait for the end, then read the results.
class TOAuthConnectThread : public QThread
{
public:
    TOAuthConnectThread(bool createSuspended, int kind, const QString &refreshToken, const QString &proxyLogin,
                        const QString &proxyPassword, const QString &proxyHost, const QString &proxyPort,
                        bool useProxy);
    ~TOAuthConnectThread() override;

    bool Connected() const { return m_connected; }
    const TErrorObject &Error() const { return m_error; }
    QString AccessToken() const { return m_accessToken; }
    int ExpiresIn() const { return m_expiresIn; }
    // The refresh token to keep: the provider's rotated one when it sent one, else the old one.
    QString RefreshToken() const { return m_refreshToken; }
    bool RefreshTokenRotated() const { return m_rotated; }

    // The refresh on the calling thread (a pool task that already is a thread of its own).
    void Execute() { run(); }

protected:
    void run() override;

private:
    int m_kind;
    QString m_refreshToken;
    QString m_proxyLogin;
    QString m_proxyPassword;
    QString m_proxyHost;
    QString m_proxyPort;
    bool m_useProxy;
    bool m_connected = false;
    bool m_rotated = false;
    TErrorObject m_error;
    int m_expiresIn = 0;
    QString m_accessToken;
};
