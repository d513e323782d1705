#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Tunnel proxy of the helpers below; written by the Gmail transport before it logs in or sends.
extern QString SmtpTunnelHost;
extern QString SmtpTunnelPort;
extern QString SmtpTunnelUser;
extern QString SmtpTunnelPassword;

// Logs in to "host:port" (port 25 without a colon) with implicit TLS, then logs out.
bool SmtpLoginCheck(const QString &server, const QString &userName, const QString &password,
                    const QString &accessToken);

// Logs in to "host:port" with implicit TLS and sends one message whose encoded lines are given.
bool SmtpSendMessage(const QString &sender, const QString &recipients, const QString &server,
                     const QStringList &messageLines, const QString &userName, const QString &password,
                     const QString &accessToken);

class TSMTPSend;
class TEncodedMessage;

// Envelope and data of one message on a logged-in client: MAIL FROM, one RCPT TO per non-empty
// recipient address until one is refused, then DATA. False when anything was refused.
bool SmtpSendEnvelope(TSMTPSend &client, const QString &sender, const QString &recipients, const QByteArray &message);
bool SmtpSendEnvelope(TSMTPSend &client, const QString &sender, const QString &recipients,
                      const TEncodedMessage &message);
