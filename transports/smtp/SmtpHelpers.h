#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include "transports/smtp/SMTPSend.h"

class TEncodedMessage;
class TErrorObject;

// Tunnel proxy of the helpers below (empty host: direct); written by the Gmail transport before it
// logs in or sends, possibly while another thread sends.
struct TSmtpTunnelSettings
{
    QString SmtpTunnelHost;
    QString SmtpTunnelPort;
    QString SmtpTunnelUser;
    QString SmtpTunnelPassword;
};
void SetSmtpTunnelSettings(const TSmtpTunnelSettings &settings);
TSmtpTunnelSettings SmtpTunnelSettings();

// Logs in to "host:port" (port 25 without a colon) with implicit TLS, then logs out.
bool SmtpLoginCheck(const QString &server, const QString &userName, const QString &password,
                    const QString &accessToken);

// Logs in to "host:port" with implicit TLS and sends one message whose encoded lines are given.
bool SmtpSendMessage(const QString &sender, const QString &recipients, const QString &server,
                     const QStringList &messageLines, const QString &userName, const QString &password,
                     const QString &accessToken);
// The same for a message whose attachments are encoded while it streams to the server; failure,
// when given, takes the server's last reply (or the socket's error) after a refusal, without secrets.
// `beforeEnd` runs just before the end of the message goes to the server (false holds it back);
// `endOfMail`, when given, takes how far the end got.
bool SmtpSendMessage(const QString &sender, const QString &recipients, const QString &server,
                     const TEncodedMessage &message, const QString &userName, const QString &password,
                     const QString &accessToken, QString *failure = nullptr,
                     const std::function<bool()> &beforeEnd = {}, TSMTPSend::TEndOfMail *endOfMail = nullptr);

// The error of a send that failed: in doubt when its end went without an answer, not sent for want
// of its record when that held the end back, else `notSent` with the server's `reason` below it.
void SmtpSendFailure(TErrorObject &error, TSMTPSend::TEndOfMail endOfMail, const QString &notSent,
                     const QString &reason);

// Envelope and data of one message on a logged-in client: MAIL FROM, one RCPT TO per non-empty
// recipient address until one is refused, then DATA. False when anything was refused. `beforeEnd`
// runs just before the end of the message goes to the server.
bool SmtpSendEnvelope(TSMTPSend &client, const QString &sender, const QString &recipients, const QByteArray &message,
                      const std::function<bool()> &beforeEnd = {});
bool SmtpSendEnvelope(TSMTPSend &client, const QString &sender, const QString &recipients,
                      const TEncodedMessage &message, const std::function<bool()> &beforeEnd = {});
