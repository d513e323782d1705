/*
 * Runs one browser sign-in. Start opens the loopback listener, points the redirect URI at its port
 * and opens the provider page with a fresh state. The listener's code arrives queued in OnCode,
 * which exchanges it. Google finishes in that pass by reading the e-mail. For Microsoft the first
 * pass keeps the refresh token, and a single-shot timer starts a second pass with the Graph scope
 * whose code only yields the e-mail. Failures are stored in ErrorText and emitted as Failed.
 */
#include "transports/oauth/OAuthSignIn.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "transports/oauth/OAuthClient.h"
#include "transports/oauth/OAuthMicrosoft.h"
#include "transports/oauth/OAuthRegistration.h"

#include <QPointer>

TOAuthSignIn::TOAuthSignIn(int kind, bool useProxy, const QString &proxyHost, const QString &proxyPort,
                           const QString &proxyLogin, const QString &proxyPassword, BrowserOpener openBrowser,
                           QObject *parent)
    : QObject(parent), m_kind(kind), m_openBrowser(std::move(openBrowser))
{
    m_oauth = CreateRegisteredOAuthClient(kind, useProxy, proxyHost, proxyPort, proxyLogin, proxyPassword);

    m_secondPassTimer.setSingleShot(true);
    m_secondPassTimer.setInterval(SecondPassDelayMs);
    connect(&m_secondPassTimer, &QTimer::timeout, this, &TOAuthSignIn::StartSecondPass);
    // Queued, so OnCode and its blocking exchange run later from the event loop rather than inside
    // the listener's read handling.
    connect(&m_listener, &TOAuthRedirectListener::CodeReceived, this, &TOAuthSignIn::OnCode, Qt::QueuedConnection);
    connect(&m_listener, &TOAuthRedirectListener::ErrorReceived, this,
            [this](const QString &error, const QString &description) {
                Fail(description.isEmpty() ? error : error + QStringLiteral(": ") + description);
            });
}

TOAuthSignIn::~TOAuthSignIn() { Stop(); }

bool TOAuthSignIn::HasClientIdentifier(int kind)
{
    // Any value other than 2 is treated as Google.
    const TOAuthKind provider =
        kind == static_cast<int>(TOAuthKind::Microsoft) ? TOAuthKind::Microsoft : TOAuthKind::Google;
    return !GetOAuthRegistration(provider).ClientID.trimmed().isEmpty();
}

bool TOAuthSignIn::Start(quint16 port)
{
    // Builds without the registration supplied cannot sign in; the provider's page would only
    // show its own error.
    if (m_oauth->ClientID.isEmpty()) {
        m_errorText = GetLanguageText(NoClientIdentifierText);
        return false;
    }
    if (!m_listener.Listen(port)) {
        m_errorText = m_listener.ErrorString();
        return false;
    }
    // Uses the port actually bound, so Start(0) in tests gets the free port the system chose.
    m_oauth->RedirectUri = QStringLiteral("http://127.0.0.1:%1").arg(m_listener.Port());
    return OpenBrowser();
}

void TOAuthSignIn::Stop()
{
    m_secondPassTimer.stop();
    m_listener.Close();
}

bool TOAuthSignIn::OpenBrowser()
{
    // Each pass makes a new authorization request. The listener is given that request's state
    // before the browser opens, so it accepts only the redirect that answers it.
    m_oauth->NewAuthorizationRequest();
    m_listener.SetExpectedState(m_oauth->State());
    if (m_openBrowser && m_openBrowser(QUrl(m_oauth->GetAccessURL())))
        return true;
    m_errorText = QStringLiteral("The web browser could not be opened.");
    return false;
}

void TOAuthSignIn::Fail(const QString &message)
{
    m_errorText = message;
    emit Failed(message);
}

void TOAuthSignIn::OnCode(const QString &code)
{
    // m_busy drops codes that arrive while an exchange still waits, for instance a repeated
    // redirect.
    if (m_busy || code.isEmpty())
        return;
    // The exchange waits in a local event loop: the object may go meanwhile.
    const QPointer<TOAuthSignIn> self(this);
    m_busy = true;
    m_oauth->Response_code = code;
    QString failure;
    try {
        m_oauth->GetAccessToken();
        if (!self)
            return;
        // The first pass must yield a refresh token. Microsoft stops here and leaves the e-mail to
        // the second pass.
        if (!m_emailStep) {
            if (m_oauth->Refresh_token.isEmpty())
                throw EOAuthError(QStringLiteral("The sign-in gave no refresh token."));
            m_refreshToken = m_oauth->Refresh_token;
            if (m_kind == static_cast<int>(TOAuthKind::Microsoft)) {
                m_busy = false;
                m_secondPassTimer.start();
                return;
            }
        }
        const QString email = m_oauth->GetLoginedUserEmail();
        if (!self)
            return;
        if (email.isEmpty())
            throw EOAuthError(QStringLiteral("The account reports no e-mail address."));
        m_userEmail = email;
    } catch (const EOAuthError &e) {
        // Protocol errors show the server's text; other errors show their own message.
        failure = e.IsProtocolError() ? e.ServerText() : e.Message();
    }
    if (!self)
        return;
    m_busy = false;
    if (!failure.isEmpty()) {
        Fail(failure);
        return;
    }
    Stop();
    emit Succeeded();
}

void TOAuthSignIn::StartSecondPass()
{
    m_emailStep = true;
    m_oauth->Scope = TOAuthMicrosoft::GraphScope;
    if (!OpenBrowser())
        emit Failed(m_errorText);
}
