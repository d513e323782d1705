#pragma once

#include "commons_clients/records/SharedTypes.h"

#include <QString>
#include <QStringList>

// The settings the transports read, each forwarded unchanged, and the few rules on top of them.
namespace TransportSettings {

QString GMailLogin();
QString GMailRefreshToken();
QString ProxyLogin();
QString ProxyPassword();
QString ProxyHost();
QString ProxyPort();
bool ProxyEnabled();
bool CacheEnabled();
bool ExchangeIsOffice365();
QString ExchangeLogin();
QString ExchangePassword();
QString ExchangeRefreshToken();
QString ExchangeUrl();
// The PEM file of the CAs trusted for the Exchange server; empty for the system CAs.
QString ExchangeCaFile();
QString SMTPHost();
QString SMTPPort();
QString SMTPSenderEmail();
QString SMTPLogin();
QString SMTPPassword();
bool SMTPSSLEnabled();
bool SMTPAuthenticationEnabled();

// The cache refresh interval of the CacheInterval setting, in milliseconds.
qint64 CacheIntervalMs();

// AccountType, except that GroupWise neither installed nor running, or any failure while
// finding out, means Gmail. A stored value outside the known kinds is returned as it is.
TTypeOfConnection GetEffectiveAccountType();

// Book names selected for the mailbox of that owner, else those of the account type's older
// list setting (none for SMTP).
QStringList GetSelectedAddressBooks(const QString &ownerEmailAddress);

} // namespace TransportSettings
