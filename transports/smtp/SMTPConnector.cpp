/*
 * Builds SMTP clients from the transport settings, runs the login test, and turns a failed login
 * into the text the user reads. NewClient fills a fresh TSMTPSend on every call. GetSession hands
 * one out as a shared pointer. Connect logs one in and out inside EventServingWait::Run and
 * records the outcome in _connected. FailureText sorts the failure by TSmtpLoginFailure::KindOf
 * from the client's state, so it must be called before Logout: QUIT's reply replaces ResultCode
 * and FullResult.
 */
#include "transports/smtp/SMTPConnector.h"

#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "transports/core/TransportSettings.h"
#include "transports/core/TransportTexts.h"
#include "transports/core/TransportsLog.h"
#include "transports/smtp/SmtpLoginFailure.h"

namespace {
// 30000 ms, that is 30 s per socket wait, set on every client by NewClient.
constexpr int kSocketTimeoutMs = 30000;
} // namespace

QString TSMTPConnector::SmtpText(int number)
{
    // The replacement ignores case, so "GMAIL" or "gmail" in the text also becomes "SMTP".
    return GetLanguageText(number).replace(QLatin1String("Gmail"), QLatin1String("SMTP"), Qt::CaseInsensitive);
}

QString TSMTPConnector::FailureText(const TSMTPSend &client, const QString &reason)
{
    const QString certificate = client.CertificateFailure();
    // The certificate problems are read once, so the CertificateRefused case reuses them. A server
    // counts as named only when both host and port are non-empty.
    const auto kind = TSmtpLoginFailure::KindOf(
        !client.TargetHost.isEmpty() && !client.TargetPort.isEmpty(), client.RefusedInClear, !certificate.isEmpty(),
        !client.FullResult.isEmpty(), client.Sock.LastError() == TTCPBlockSocket::TlsHandshakeError, client.ResultCode);
    switch (kind) {
    case TSmtpLoginFailure::RefusedInClear:
        return GetLanguageText(TSMTPSend::RefusedInClearText);
    // A refused certificate is mended by trusting or renewing it, not in the account settings; its
    // problems and what helps come below the lead line.
    case TSmtpLoginFailure::CertificateRefused:
        return TransportTexts::WithReason(GetLanguageText(CertificateRefusedText), certificate);
    // Nothing was tried: the account settings lack the server.
    case TSmtpLoginFailure::NoServer:
        return GetLanguageText(TSmtpLoginFailure::kNoServer);
    case TSmtpLoginFailure::NotReachable:
    case TSmtpLoginFailure::SignInRefused:
    case TSmtpLoginFailure::ConnectionRefused:
        break;
    }
    // The remaining kinds share one text, built from the host, the reason and whether a proxy
    // tunnel was set (FHTTPTunnelIP non-empty).
    return TSmtpLoginFailure::Text(kind, client.TargetHost, reason, !client.Sock.FHTTPTunnelIP.isEmpty());
}

std::unique_ptr<TSMTPSend> TSMTPConnector::NewClient() const
{
    auto client = std::make_unique<TSMTPSend>();
    client->SetTimeout(kSocketTimeoutMs);
    client->TargetHost = TransportSettings::SMTPHost();
    client->TargetPort = TransportSettings::SMTPPort();
    // Without authentication, UserName and Password stay empty, and Login then sends no AUTH at
    // all.
    if (TransportSettings::SMTPAuthenticationEnabled()) {
        client->UserName = TransportSettings::SMTPLogin();
        client->Password = TransportSettings::SMTPPassword();
    }
    if (TransportSettings::ProxyEnabled()) {
        client->Sock.FHTTPTunnelIP = TransportSettings::ProxyHost();
        client->Sock.FHTTPTunnelPort = TransportSettings::ProxyPort();
        client->Sock.FHTTPTunnelUser = TransportSettings::ProxyLogin();
        client->Sock.FHTTPTunnelPass = TransportSettings::ProxyPassword();
    }
    // TLS from the first byte when asked for; otherwise STARTTLS whenever the server offers it,
    // so that credentials never travel in clear to a server that could protect them.
    client->FullSSL = TransportSettings::SMTPSSLEnabled();
    client->AutoTLS = true;
    return client;
}

bool TSMTPConnector::GetSession(QVariant &session, TErrorObject &)
{
    // release() moves ownership to the QSharedPointer, so the client lives as long as the
    // session's holder.
    session = QVariant::fromValue(QSharedPointer<TSMTPSend>(NewClient().release()));
    return true;
}

bool TSMTPConnector::Connect(TErrorObject &error)
{
    // Cleared first, so that every early return leaves the connector not connected.
    _connected = false;
    bool result = false;
    const std::unique_ptr<TSMTPSend> client = NewClient();
    const bool serverNamed = !client->TargetHost.isEmpty() && !client->TargetPort.isEmpty();
    // Login authenticates only when a login or password is non-empty. With both empty, a test
    // could pass without signing in, so the missing credentials are reported without asking the
    // server.
    if (serverNamed && TransportSettings::SMTPAuthenticationEnabled() &&
        (client->UserName.isEmpty() || client->Password.isEmpty())) {
        qCWarning(lcTransports) << "SMTP login not tried: authentication is on without a login or password";
        error.SetErrorMessage(GetLanguageText(CredentialsMissingText));
        return false;
    }
    // What failed and the server's words, taken before QUIT answers.
    QString failure;
    if (serverNamed)
        EventServingWait::Run([&] {
            result = client->Login();
            if (!result) {
                qCWarning(lcTransports).noquote() << "SMTP login failed:" << client->FailureForLog();
                // The reply is turned into text here, before Logout's QUIT overwrites it.
                failure = FailureText(*client, client->FailureReason());
            }
            // Runs after success too: the test leaves no connection open.
            client->Logout();
        });
    _connected = result;
    if (!result)
        error.SetErrorMessage(serverNamed ? failure : FailureText(*client, QString()));
    return result;
}
