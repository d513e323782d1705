#pragma once

#include "commons_clients/settings/Settings.h"

#include <QString>

namespace PlainSmtpAccount {

// A plain SMTP account on the loopback host (no login, no TLS, no proxy) with a fixed sender and
// this fax-server address.
inline void Store(const QString &faxServer)
{
    SetSMTPHost(QStringLiteral("127.0.0.1"));
    SetSMTPSenderEmail(QStringLiteral("Fax Sender <sender@example.test>"));
    SetSMTPAuthenticationEnabled(false);
    SetSMTPSSLEnabled(false);
    SetProxyEnabled(false);
    SetFaxserver(faxServer);
}

// That account, on the peer's port, as the SMTP transport of a client program that starts quietly
// (no splash, no autostart entry).
inline void StoreForClient(const QString &faxServer, quint16 port)
{
    SetAccountType(3);
    Store(faxServer);
    SetSMTPPort(QString::number(port));
    SetSplash(false);
    SetAutostart(false);
}

} // namespace PlainSmtpAccount
