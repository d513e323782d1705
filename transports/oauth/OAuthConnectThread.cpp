/*
 * Refreshes an access token for one provider account, on its own thread or through Execute on the
 * caller's. run builds the registered client, posts the stored refresh token and leaves the
 * outcome in the members the accessors read: the token and its lifetime on success, an error
 * object on failure. A rotated refresh token is also written back to the settings.
 */
#include "transports/oauth/OAuthConnectThread.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "transports/core/TransportTexts.h"
#include "transports/oauth/OAuthClient.h"
#include "transports/oauth/OAuthRegistration.h"

#include <memory>

TOAuthConnectThread::TOAuthConnectThread(bool createSuspended, int kind, const QString &refreshToken,
                                         const QString &proxyLogin, const QString &proxyPassword,
                                         const QString &proxyHost, const QString &proxyPort, bool useProxy)
    : m_kind(kind), m_refreshToken(refreshToken), m_proxyLogin(proxyLogin), m_proxyPassword(proxyPassword),
      m_proxyHost(proxyHost), m_proxyPort(proxyPort), m_useProxy(useProxy)
{
    // A suspended object is started later with start() or run inline with Execute.
    if (!createSuspended)
        start();
}

// Waiting here keeps run from touching members after they are destroyed.
TOAuthConnectThread::~TOAuthConnectThread() { wait(); }

void TOAuthConnectThread::run()
{
    const bool google = m_kind != static_cast<int>(TOAuthKind::Microsoft);
    std::unique_ptr<TOAuth> oauth =
        CreateRegisteredOAuthClient(m_kind, m_useProxy, m_proxyHost, m_proxyPort, m_proxyLogin, m_proxyPassword);
    oauth->Refresh_token = m_refreshToken;

    const QString missingTokenText = GetLanguageText(google ? 481 : 490);
    // No refresh token means no request at all: the error is critical and Connected stays false.
    if (m_refreshToken.isEmpty()) {
        m_error.SetErrorMessage(missingTokenText);
        m_error.SetErrorLevel(elCritical);
        return;
    }
    try {
        m_accessToken = oauth->RefreshToken();
        bool ok = false;
        const int expiresIn = oauth->Expires_in().toInt(&ok);
        // A missing, non-numeric or non-positive expiry falls back to 3600 seconds; "3599" stays
        // 3599.
        m_expiresIn = ok && expiresIn > 0 ? expiresIn : 3600;
        m_connected = true;
    } catch (const EOAuthError &e) {
        // A server refusal shows the server's text followed by the same text as a missing token;
        // any other failure shows the exception text followed by a login-failed text.
        if (e.IsProtocolError()) {
            m_error.SetErrorId(e.StatusCode());
            m_error.SetErrorMessage(e.ServerText() + QStringLiteral("\r\n") + missingTokenText);
        } else {
            m_error.SetErrorMessage(
                e.Message() + QStringLiteral("\r\n") +
                GetLanguageText(google ? TransportTexts::kLoginFailed : TransportTexts::kMicrosoftLoginFailed));
        }
        m_error.SetErrorLevel(elCritical);
        return;
    }
    // Microsoft rotates refresh tokens: the old one stops working, so the new one is kept.
    if (oauth->Refresh_token != m_refreshToken) {
        m_refreshToken = oauth->Refresh_token;
        m_rotated = true;
        if (google)
            SetGMailRefreshToken(m_refreshToken);
        else
            SetExchangeRefreshToken(m_refreshToken);
    }
}
