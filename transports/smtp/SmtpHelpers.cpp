/*
 * Keeps one process-wide proxy tunnel setting behind a mutex and uses TSMTPSend to check a login
 * or send one message to an SMTP server. Each entry point makes its own client and fills it
 * through setUpClient from the "host:port" text and a copy of the tunnel settings. It then runs
 * the whole exchange inside EventServingWait::Run. A send goes Login, then the envelope (MAIL
 * FROM, one RCPT TO per recipient, DATA), then Logout. Failures are logged and, when the caller
 * asks, the server's reason and how far the end of the mail got are handed back. SmtpSendFailure
 * turns that end-of-mail state into an error id and text.
 */
#include "transports/smtp/SmtpHelpers.h"

#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "transports/core/MailSendOutcome.h"
#include "transports/core/TransportTexts.h"
#include "transports/core/TransportsLog.h"
#include "transports/mime/MailAddress.h"
#include "transports/smtp/SMTPSend.h"

#include <QMutex>

namespace {

// Guards tunnelSettings; both the setter and the getter take it, so a reader never sees a
// half-written set of four fields.
QMutex tunnelMutex;
TSmtpTunnelSettings tunnelSettings;

} // namespace

void SetSmtpTunnelSettings(const TSmtpTunnelSettings &settings)
{
    QMutexLocker lock(&tunnelMutex);
    tunnelSettings = settings;
}

TSmtpTunnelSettings SmtpTunnelSettings()
{
    QMutexLocker lock(&tunnelMutex);
    return tunnelSettings;
}

namespace {

void setUpClient(TSMTPSend &client, const QString &server, const QString &userName, const QString &password,
                 const QString &accessToken)
{
    // Copied once, so all four tunnel fields come from the same set even if another thread writes
    // new settings while this client is being filled.
    const TSmtpTunnelSettings tunnel = SmtpTunnelSettings();
    client.Sock.FHTTPTunnelIP = tunnel.SmtpTunnelHost;
    client.Sock.FHTTPTunnelPort = tunnel.SmtpTunnelPort;
    client.Sock.FHTTPTunnelUser = tunnel.SmtpTunnelUser;
    client.Sock.FHTTPTunnelPass = tunnel.SmtpTunnelPassword;
    client.AutoTLS = true;
    client.FullSSL = true;
    // Splits at the first colon: "relay:587" gives host "relay" and port "587", while "relay" and
    // "relay:" both fall back to port "25"; both parts are trimmed.
    const qsizetype colon = server.indexOf(QLatin1Char(':'));
    client.TargetHost = (colon < 0 ? server : server.left(colon)).trimmed();
    const QString port = colon < 0 ? QString() : server.mid(colon + 1).trimmed();
    client.TargetPort = port.isEmpty() ? QStringLiteral("25") : port;
    client.UserName = userName;
    client.Password = password;
    client.OAuth2AccessToken = accessToken;
}

} // namespace

bool SmtpLoginCheck(const QString &server, const QString &userName, const QString &password, const QString &accessToken)
{
    TSMTPSend client;
    setUpClient(client, server, userName, password, accessToken);
    bool result = false;
    // The login runs inside the wait and writes result by reference; result is read only after Run
    // returns.
    EventServingWait::Run([&] {
        result = client.Login();
        // A successful check signs out again at once, since nothing is sent here.
        if (result) {
            client.Logout();
            return;
        }
        qCWarning(lcTransports).noquote() << "SMTP login failed:" << client.FailureForLog();
        // After a failed login no Logout is attempted; the socket is simply closed.
        client.Sock.CloseSocket();
    });
    return result;
}

namespace {

template <typename Message>
bool sendEnvelope(TSMTPSend &client, const QString &sender, const QString &recipients, const Message &message,
                  qint64 size, const std::function<bool()> &beforeEnd = {})
{
    // The size passed with MAIL FROM is the byte count of a QByteArray or Size() of an encoded
    // message, chosen by the two public overloads.
    if (!client.MailFrom(SmtpAddressOf(sender), size))
        return false;
    bool accepted = false;
    // With "a, b", a refused first address stops the loop, so b gets no RCPT TO and DATA is never
    // sent.
    for (const QString &item : SplitRecipients(recipients)) {
        // An empty item keeps the state, so a list that starts with one sends nothing.
        const QString address = SmtpAddressOf(item);
        // An empty address after an accepted one leaves accepted true and is just skipped.
        if (!address.isEmpty())
            accepted = client.MailTo(address);
        if (!accepted)
            break;
    }
    // DATA goes out only when the last RCPT TO that was sent was accepted.
    return accepted && client.MailData(message, beforeEnd);
}

} // namespace

bool SmtpSendEnvelope(TSMTPSend &client, const QString &sender, const QString &recipients, const QByteArray &message,
                      const std::function<bool()> &beforeEnd)
{
    return sendEnvelope(client, sender, recipients, message, message.size(), beforeEnd);
}

bool SmtpSendEnvelope(TSMTPSend &client, const QString &sender, const QString &recipients,
                      const TEncodedMessage &message, const std::function<bool()> &beforeEnd)
{
    return sendEnvelope(client, sender, recipients, message, message.Size(), beforeEnd);
}

namespace {

// Shared by both SmtpSendMessage overloads; failure, beforeEnd and endOfMail are optional outputs
// and hooks.
template <typename Message>
bool sendMessage(const QString &sender, const QString &recipients, const QString &server, const Message &message,
                 const QString &userName, const QString &password, const QString &accessToken,
                 QString *failure = nullptr, const std::function<bool()> &beforeEnd = {},
                 TSMTPSend::TEndOfMail *endOfMail = nullptr)
{
    TSMTPSend client;
    setUpClient(client, server, userName, password, accessToken);
    bool sent = false;
    EventServingWait::Run([&] {
        // On a failed login, failure gets the reason, the socket is closed, and no envelope is
        // sent.
        if (!client.Login()) {
            qCWarning(lcTransports).noquote() << "SMTP login failed:" << client.FailureForLog();
            if (failure)
                *failure = client.FailureReason();
            client.Sock.CloseSocket();
            return;
        }
        sent = SmtpSendEnvelope(client, sender, recipients, message, beforeEnd);
        // Copied even when sending failed, so the caller can tell an unanswered end from a refusal
        // before it.
        if (endOfMail)
            *endOfMail = client.EndOfMail;
        if (!sent) {
            qCWarning(lcTransports).noquote() << "SMTP sending failed:" << client.FailureForLog();
            if (failure)
                *failure = client.FailureReason();
        }
        // Logout runs after both a successful and a failed envelope, whenever the login worked.
        client.Logout();
    });
    return sent;
}

} // namespace

bool SmtpSendMessage(const QString &sender, const QString &recipients, const QString &server,
                     const QStringList &messageLines, const QString &userName, const QString &password,
                     const QString &accessToken)
{
    // Each line is UTF-8 encoded and followed by CRLF, the last one too: ["A", "B"] becomes
    // "A\r\nB\r\n".
    QByteArray message;
    for (const QString &line : messageLines)
        message += line.toUtf8() + "\r\n";
    // This plain-lines form passes no failure text, no beforeEnd hook and no endOfMail.
    return sendMessage(sender, recipients, server, message, userName, password, accessToken);
}

bool SmtpSendMessage(const QString &sender, const QString &recipients, const QString &server,
                     const TEncodedMessage &message, const QString &userName, const QString &password,
                     const QString &accessToken, QString *failure, const std::function<bool()> &beforeEnd,
                     TSMTPSend::TEndOfMail *endOfMail)
{
    return sendMessage(sender, recipients, server, message, userName, password, accessToken, failure, beforeEnd,
                       endOfMail);
}

void SmtpSendFailure(TErrorObject &error, TSMTPSend::TEndOfMail endOfMail, const QString &notSent,
                     const QString &reason)
{
    // Unanswered is in doubt and keeps the reason; HeldBack is not sent and drops the reason;
    // NotReached and Answered fall through to notSent with the reason.
    switch (endOfMail) {
    case TSMTPSend::TEndOfMail::Unanswered:
        error.SetErrorId(kMailInDoubtErrorId);
        error.SetErrorMessage(TransportTexts::WithReason(GetLanguageText(TransportTexts::kEndUnanswered), reason));
        return;
    case TSMTPSend::TEndOfMail::HeldBack:
        error.SetErrorId(kMailNotSentErrorId);
        error.SetErrorMessage(GetLanguageText(TransportTexts::kEndHeldBack));
        return;
    case TSMTPSend::TEndOfMail::NotReached:
    case TSMTPSend::TEndOfMail::Answered:
        break;
    }
    error.SetErrorId(kMailNotSentErrorId);
    error.SetErrorMessage(TransportTexts::WithReason(notSent, reason));
}
