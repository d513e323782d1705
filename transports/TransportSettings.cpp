/*
 * Answers the transport layer's questions about stored settings. Most functions forward to the
 * Settings getters; the rest turn stored codes and lists into values the caller can use. The
 * account type is checked against a GroupWise presence probe, which SetGroupWisePresence may
 * replace at any time and which currentPresence copies under a mutex, filling in unset checks with
 * defaults. GetSelectedAddressBooks reads the owner's own list first and otherwise the list kept
 * for the effective account type.
 */
#include "TransportSettings.h"

#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QMutex>

namespace TransportSettings {

// Plain forwarders to the Settings getters, with no caching or checks of their own.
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
QString SMTPHost() { return GetSMTPHost(); }
QString SMTPPort() { return GetSMTPPort(); }
QString SMTPSenderEmail() { return GetSMTPSenderEmail(); }
QString SMTPLogin() { return GetSMTPLogin(); }
QString SMTPPassword() { return GetSMTPPassword(); }
bool SMTPSSLEnabled() { return GetSMTPSSLEnabled(); }
bool SMTPAuthenticationEnabled() { return GetSMTPAuthenticationEnabled(); }

namespace {

// Interval codes 0 to 7 are 15 to 120 minutes in steps of 15, 8 is one minute.
// TODO(texts): use the shared CacheIntervalToMs and SplitSemicolonList once they are in main.
qint64 cacheIntervalToMs(int code)
{
    // For example, code 3 gives 4 * 15 * 60 * 1000 = 3600000 ms; any code other than 0 to 8,
    // negative ones included, falls back to 7200000 ms.
    if (code >= 0 && code <= 7)
        return qint64(code + 1) * 15 * 60 * 1000;
    return code == 8 ? 60000 : 7200000;
}

// Splits a list in which each name ends with ';'. For example, "a;b;" splits into a, b and an
// empty tail, which removeLast drops. In "a;b", removeLast drops b and section appends it again.
// An empty text gives an empty list.
QStringList splitSemicolonList(const QString &text)
{
    QStringList items = text.split(QLatin1Char(';'));
    items.removeLast(); // each name is followed by ";"; what follows the last one is no item
    if (!text.endsWith(QLatin1Char(';')) && !text.isEmpty())
        items.append(text.section(QLatin1Char(';'), -1));
    return items;
}

// GroupWise on Linux: never installed; running when a process named "grpwise.exe" exists.
bool groupWiseProcessRunning()
{
    // Every directory under /proc is tried, not just the numeric ones; those without a readable
    // comm file are skipped.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly)
            && QString::fromUtf8(comm.readAll()).trimmed().compare(QLatin1String("grpwise.exe"), Qt::CaseInsensitive)
                   == 0)
            return true;
    }
    return false;
}

// The probe set by SetGroupWisePresence, shared between threads and read or written only under
// presenceMutex.
QMutex presenceMutex;
TGroupWisePresence presenceProbe;

TGroupWisePresence currentPresence()
{
    QMutexLocker lock(&presenceMutex);
    TGroupWisePresence presence = presenceProbe;
    // Unset checks get defaults: GroupWise counts as not installed, and whether it is running is
    // decided by the /proc scan.
    if (!presence.isInstalled)
        presence.isInstalled = [] { return false; };
    if (!presence.isRunning)
        presence.isRunning = groupWiseProcessRunning;
    return presence;
}

} // namespace

void SetGroupWisePresence(TGroupWisePresence presence)
{
    QMutexLocker lock(&presenceMutex);
    presenceProbe = std::move(presence);
}

qint64 CacheIntervalMs()
{
    return cacheIntervalToMs(GetCacheInterval());
}

// A stored GroupWise account whose client is neither installed nor running is treated as Gmail,
// and any exception while reading the type or probing also answers Gmail.
TTypeOfConnection GetEffectiveAccountType()
{
    try {
        const auto stored = static_cast<TTypeOfConnection>(GetAccountType());
        if (stored == GWConnection) {
            const TGroupWisePresence presence = currentPresence();
            if (!presence.isInstalled() && !presence.isRunning())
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
    // The owner's own list wins; only when none is stored does the list for the effective account
    // type apply, and any other type gets an empty list.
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
        default:
            text.clear();
            break;
        }
    }
    return splitSemicolonList(text);
}

} // namespace TransportSettings
