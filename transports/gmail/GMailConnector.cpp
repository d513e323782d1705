/*
 * Keeps a Gmail OAuth access token usable. Connect checks the settings and reuses the connection
 * while the token is young; otherwise it refreshes the token and proves it with an SMTP login
 * before marking itself connected. The connected flag, token, lifetime and refresh time are
 * touched only under m_stateMutex, which is released during network work. GetSession wraps Connect
 * and turns a std::exception into an error message naming the exception's demangled class.
 */
#include "transports/gmail/GMailConnector.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "transports/core/TransportSettings.h"
#include "transports/core/TransportTexts.h"
#include "transports/core/TransportsLog.h"
#include "transports/gmail/GoogleEndpoints.h"
#include "transports/gmail/feed/HTTPSender.h"
#include "transports/oauth/OAuthRegistration.h"
#include "transports/oauth/TokenRefresh.h"
#include "transports/proxy/WindowsInternetSettings.h"
#include "transports/smtp/SmtpHelpers.h"

#include <chrono>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace {

// GetLanguageText numbers of the two missing-setting messages Connect reports.
constexpr int kMissingRefreshTokenText = 481;
constexpr int kMissingLoginText = 195;

qint64 steadyMs()
{
    // A steady clock, so wall-clock changes cannot make a token look older or younger.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// An empty clock falls back to steadyMs.
TGMailConnector::TGMailConnector(TClock clock) : m_clock(clock ? std::move(clock) : TClock(steadyMs)) {}

bool TGMailConnector::IsRefreshDue(qint64 elapsedMs, int lifetimeSeconds)
{
    qint64 seconds = elapsedMs / 1000;
    const qint64 rest = elapsedMs % 1000;
    // Rounds to whole seconds, halves to even: 2500 ms gives 2 and 3500 ms gives 4. With a 3600 s
    // lifetime, 3589500 ms rounds to 3590 and is due, while 3589499 ms gives 3589 and is not.
    if (rest > 500 || (rest == 500 && seconds % 2 != 0))
        ++seconds;
    return seconds >= qint64(lifetimeSeconds) - 10;
}

bool TGMailConnector::RefreshDue() const
{
    // Callers hold m_stateMutex, which guards both fields read here; Connect calls this only while
    // connected.
    return IsRefreshDue(m_clock() - fPreviousRefreshTime.value_or(0), fAccessTokenRefreshTimeout);
}

QString TGMailConnector::SmtpServer()
{
    const TGoogleEndpoints endpoints = GetGoogleEndpoints();
    return endpoints.SmtpHost + QLatin1Char(':') + endpoints.SmtpPort;
}

void TGMailConnector::ApplyProxySettings()
{
    const bool enabled = TransportSettings::ProxyEnabled();
    const QString host = TransportSettings::ProxyHost();
    const QString port = TransportSettings::ProxyPort();
    if (enabled) {
        const QString login = TransportSettings::ProxyLogin();
        const QString password = TransportSettings::ProxyPassword();
        SetSmtpTunnelSettings({host, port, login, password});
        THTTPSender::SetProxySettings({host, port, login, password, true});
    } else {
        SetSmtpTunnelSettings({});
        THTTPSender::SetProxySettings({});
    }
    // The process proxy always gets host and port, with enabled saying whether to use them.
    TWindowsInternetSettings::SetProxyForCurrentProcess(host, port, enabled);
}

bool TGMailConnector::IsConnectionOpen()
{
    QMutexLocker lock(&m_stateMutex);
    return _connected;
}

void TGMailConnector::Disconnect()
{
    QMutexLocker lock(&m_stateMutex);
    // The token is kept; with the flag down the next Connect refreshes it.
    _connected = false;
}

QString TGMailConnector::AccessToken() const
{
    QMutexLocker lock(&m_stateMutex);
    return fAccessToken;
}

bool TGMailConnector::GetSession(QVariant &session, TErrorObject &error)
{
    try {
        if (!Connect(error))
            return false;
        session = AccessToken();
        return true;
    } catch (const std::exception &exception) {
        int status = 0;
        // Status 0 means demangling worked; otherwise the raw typeid name is used. The malloc'd
        // buffer is freed either way, and freeing null does nothing.
        char *demangled = abi::__cxa_demangle(typeid(exception).name(), nullptr, nullptr, &status);
        const QString className = QString::fromLatin1(status == 0 && demangled ? demangled : typeid(exception).name());
        std::free(demangled);
        error.SetErrorMessage(QStringLiteral("%1: %2 (%3 %4).")
                                  .arg(className, QString::fromUtf8(exception.what()),
                                       GetLanguageText(TransportTexts::kExceptionIn),
                                       QStringLiteral("TGMailConnector.GetSession")));
        return false;
    }
}

bool TGMailConnector::Connect(TErrorObject &error)
{
    // Both settings are checked on every call, before any cached state, so clearing either fails
    // even a live connection.
    const QString refreshToken = TransportSettings::GMailRefreshToken();
    if (refreshToken.isEmpty()) {
        error.SetErrorMessage(GetLanguageText(kMissingRefreshTokenText));
        return false;
    }
    const QString login = TransportSettings::GMailLogin();
    if (login.isEmpty()) {
        error.SetErrorMessage(GetLanguageText(kMissingLoginText));
        return false;
    }
    {
        QMutexLocker lock(&m_stateMutex);
        // A connection whose token is near the end of its lifetime is dropped here so the code
        // below refreshes it.
        if (_connected && RefreshDue())
            _connected = false;
        if (_connected)
            return true;
    }

    bool result = false;
    try {
        ApplyProxySettings();
        result = RefreshToken(refreshToken, error);
        if (result) {
            result = SmtpLoginCheck(SmtpServer(), login, QString(), AccessToken());
            if (!result)
                error.SetErrorMessage(GetLanguageText(TransportTexts::kLoginFailed));
        }
    } catch (...) {
        // An exception lowers the flag before it travels on to GetSession.
        QMutexLocker lock(&m_stateMutex);
        _connected = false;
        throw;
    }
    QMutexLocker lock(&m_stateMutex);
    _connected = result;
    return result;
}

bool TGMailConnector::RefreshToken(const QString &refreshToken, TErrorObject &error)
{
    const QString proxyLogin = TransportSettings::ProxyLogin();
    const QString proxyPassword = TransportSettings::ProxyPassword();
    const QString proxyHost = TransportSettings::ProxyHost();
    const QString proxyPort = TransportSettings::ProxyPort();
    const bool proxyEnabled = TransportSettings::ProxyEnabled();
    // The proxy settings are copied into the lambda, so the refresh runs with the values read now.
    // Join gets the shared slot and its mutex, so concurrent callers can be handed one refresh.
    const std::shared_ptr<TTokenRefresh> refresh = TTokenRefresh::Join(m_refresh, m_refreshMutex, [=] {
        return TTokenRefresh::ThroughEndpoint(static_cast<int>(TOAuthKind::Google), refreshToken, proxyLogin,
                                              proxyPassword, proxyHost, proxyPort, proxyEnabled);
    });
    TTokenRefresh::TResult result;
    if (!refresh->Wait(result)) {
        // The program quits: the refresh ends on its own, nobody takes its token.
        error.SetErrorMessage(GetLanguageText(TransportTexts::kLoginFailed));
        error.SetErrorLevel(elCritical);
        return false;
    }
    // The refresh's error replaces the caller's, even on success.
    error = result.Error;
    if (!result.Connected) {
        qCWarning(lcTransports) << "Gmail token refresh failed";
        return false;
    }
    QMutexLocker lock(&m_stateMutex);
    // Lifetime, token and time are stored together under one lock, so RefreshDue measures from
    // this refresh.
    fAccessTokenRefreshTimeout = result.ExpiresIn;
    fAccessToken = result.AccessToken;
    fPreviousRefreshTime = m_clock();
    return true;
}
