/*
 * Reads the transports' settings, most of them forwarded unchanged, and adds three rules: the
 * cache interval in milliseconds, the account type with a GroupWise fallback to Gmail, and the
 * selected address books, where a per-owner list comes before the account type's own.
 */
#include "transports/core/TransportSettings.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/GroupWisePresence.h"
#include "commons_clients/texts/TextHelpers.h"

namespace TransportSettings {

QString GMailLogin() { return GetGMailLogin(); }
QString GMailRefreshToken() { return GetGMailRefreshToken(); }
QString ProxyLogin() { return GetProxyLogin(); }
QString ProxyPassword() { return GetProxyPassword(); }
QString ProxyHost() { return GetProxyHost(); }
QString ProxyPort() { return GetProxyPort(); }
bool ProxyEnabled() { return GetProxyEnabled(); }
bool CacheEnabled() { return GetCacheEnabled(); }
bool ExchangeIsOffice365() { return GetExchangeIsOffice365(); }
QString ExchangeLogin() { return GetExchangeLogin(); }
QString ExchangePassword() { return GetExchangePassword(); }
QString ExchangeRefreshToken() { return GetExchangeRefreshToken(); }
QString ExchangeUrl() { return GetExchangeUrl(); }
QString ExchangeCaFile() { return GetExchangeCaFile(); }
QString SMTPHost() { return GetSMTPHost(); }
QString SMTPPort() { return GetSMTPPort(); }
QString SMTPSenderEmail() { return GetSMTPSenderEmail(); }
QString SMTPLogin() { return GetSMTPLogin(); }
QString SMTPPassword() { return GetSMTPPassword(); }
bool SMTPSSLEnabled() { return GetSMTPSSLEnabled(); }
bool SMTPAuthenticationEnabled() { return GetSMTPAuthenticationEnabled(); }

qint64 CacheIntervalMs() { return CacheIntervalToMs(GetCacheInterval()); }

TTypeOfConnection GetEffectiveAccountType()
{
    try {
        // Any exception while reading the type or checking GroupWise ends in the catch below and
        // gives Gmail.
        const auto stored = static_cast<TTypeOfConnection>(GetAccountType());
        if (stored == GWConnection) {
            // GroupWise stays chosen while it is either installed or running; only when neither
            // holds does Gmail take its place.
            if (!IsGroupWiseInstalled() && !IsGroupWiseRunning())
                return GMailConnection;
        }
        return stored;
    } catch (...) {
        return GMailConnection;
    }
}

QStringList GetSelectedAddressBooks(const QString &ownerEmailAddress)
{
    QString text;
    // A list stored for this owner wins; only when this lookup answers false does the account
    // type's list apply.
    if (!GetListOfSelectedAddressBooksValue(ownerEmailAddress, text)) {
        switch (GetEffectiveAccountType()) {
        case GWConnection:
            text = GetListOfSelectedGWBooks();
            break;
        case GMailConnection:
            text = GetListOfSelectedGmailBooks();
            break;
        case ExchangeConnection:
            text = GetListOfSelectedExchangeBooks();
            break;
        // SMTP and any other kind have no list of their own, so no books are selected.
        default:
            text.clear();
            break;
        }
    }
    return SplitSemicolonList(text);
}

} // namespace TransportSettings
