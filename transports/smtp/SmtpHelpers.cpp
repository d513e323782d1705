#include "transports/smtp/SmtpHelpers.h"

#include "transports/core/TransportsLog.h"
#include "transports/mime/MailAddress.h"
#include "transports/smtp/SMTPSend.h"

QString SmtpTunnelHost;
QString SmtpTunnelPort;
QString SmtpTunnelUser;
QString SmtpTunnelPassword;

namespace {

void setUpClient(TSMTPSend &client, const QString &server, const QString &userName, const QString &password,
                 const QString &accessToken)
{
    client.Sock.FHTTPTunnelIP = SmtpTunnelHost;
    client.Sock.FHTTPTunnelPort = SmtpTunnelPort;
    client.Sock.FHTTPTunnelUser = SmtpTunnelUser;
    client.Sock.FHTTPTunnelPass = SmtpTunnelPassword;
    client.AutoTLS = true;
    client.FullSSL = true;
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
    if (!client.Login()) {
        qCWarning(lcTransports).noquote() << "SMTP login failed:" << client.FailureForLog();
        return false;
    }
    client.Logout();
    return true;
}

namespace {

template <typename Message>
bool sendEnvelope(TSMTPSend &client, const QString &sender, const QString &recipients, const Message &message,
                  qint64 size)
{
    if (!client.MailFrom(SmtpAddressOf(sender), size))
        return false;
    bool accepted = false;
    for (const QString &item : SplitRecipients(recipients)) {
        // An empty item keeps the state, so a list that starts with one sends nothing.
        const QString address = SmtpAddressOf(item);
        if (!address.isEmpty())
            accepted = client.MailTo(address);
        if (!accepted)
            break;
    }
    return accepted && client.MailData(message);
}

} // namespace

bool SmtpSendEnvelope(TSMTPSend &client, const QString &sender, const QString &recipients, const QByteArray &message)
{
    return sendEnvelope(client, sender, recipients, message, message.size());
}

bool SmtpSendEnvelope(TSMTPSend &client, const QString &sender, const QString &recipients,
                      const TEncodedMessage &message)
{
    return sendEnvelope(client, sender, recipients, message, message.Size());
}

bool SmtpSendMessage(const QString &sender, const QString &recipients, const QString &server,
                     const QStringList &messageLines, const QString &userName, const QString &password,
                     const QString &accessToken)
{
    TSMTPSend client;
    setUpClient(client, server, userName, password, accessToken);
    if (!client.Login()) {
        qCWarning(lcTransports).noquote() << "SMTP login failed:" << client.FailureForLog();
        return false;
    }
    QByteArray message;
    for (const QString &line : messageLines)
        message += line.toUtf8() + "\r\n";
    const bool sent = SmtpSendEnvelope(client, sender, recipients, message);
    if (!sent)
        qCWarning(lcTransports).noquote() << "SMTP sending failed:" << client.FailureForLog();
    client.Logout();
    return sent;
}
