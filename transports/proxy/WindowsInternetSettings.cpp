/*
 * Reads and writes the user's Internet Settings key through the registry layer and asks Qt for the
 * desktop's proxy. ParseProxyServer and MergeHttpProxy handle the two forms of the ProxyServer
 * value: a plain host:port, or protocol=host:port entries separated by ';', recognised by the
 * presence of '='. SaveProxySettings writes the merged value, and the certificate-revocation pair
 * records and sets one boolean.
 */
#include "transports/proxy/WindowsInternetSettings.h"

#include "platform/settings/Registry.h"
#include "platform/settings/RegistryException.h"

#include <QNetworkProxy>
#include <QStringList>

const QString TWindowsInternetSettings::InternetSettingsKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

namespace {

void SplitHostPort(const QString &text, QString &server, QString &port)
{
    // Splits at the first colon: "proxy:8080" gives "proxy" and "8080", while "8080" gives no
    // server and port "8080".
    const qsizetype colon = text.indexOf(':');
    if (colon < 0) {
        server.clear();
        port = text;
        return;
    }
    server = text.left(colon);
    port = text.mid(colon + 1);
}

bool IsEntryList(const QString &value) { return value.contains('='); }

QString EntryProtocol(const QString &entry) { return entry.section('=', 0, 0).trimmed(); }

} // namespace

void TWindowsInternetSettings::ParseProxyServer(const QString &value, QString &server, QString &port)
{
    server.clear();
    port.clear();
    const QString text = value.trimmed();
    if (!IsEntryList(text)) {
        SplitHostPort(text, server, port);
        return;
    }
    // "ftp=a:21;http=b:3128" gives server b and port 3128. Without an http entry both stay empty.
    const QStringList entries = text.split(';', Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (EntryProtocol(entry).compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
            SplitHostPort(entry.section('=', 1).trimmed(), server, port);
            return;
        }
    }
}

QString TWindowsInternetSettings::MergeHttpProxy(const QString &oldValue, const QString &address, const QString &port)
{
    const QString httpValue = address + ':' + port;
    // A plain old value is dropped entirely in favour of address:port.
    if (!IsEntryList(oldValue))
        return httpValue;
    QStringList entries = oldValue.split(';', Qt::SkipEmptyParts);
    bool replaced = false;
    // Every http entry is rewritten. "ftp=a:21" with b and 80 gives "ftp=a:21;http=b:80", and
    // empty entries are dropped by the split.
    for (QString &entry : entries) {
        if (EntryProtocol(entry).compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
            entry = QStringLiteral("http=") + httpValue;
            replaced = true;
        }
    }
    if (!replaced)
        entries.append(QStringLiteral("http=") + httpValue);
    return entries.join(';');
}

QNetworkProxy TWindowsInternetSettings::SystemProxyFor(const QUrl &url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    // The first HTTP or SOCKS5 proxy wins. A NoProxy or DefaultProxy entry ends the search as a
    // direct connection, and other proxy types are skipped.
    for (const QNetworkProxy &proxy : proxies) {
        if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy)
            return proxy;
        if (proxy.type() == QNetworkProxy::NoProxy || proxy.type() == QNetworkProxy::DefaultProxy)
            break;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

void TWindowsInternetSettings::GetProxyData(QString &server, QString &port, bool &isEnabled)
{
    // Probes with an HTTPS address, so the answer is the desktop's proxy for HTTPS requests.
    const QNetworkProxy proxy = SystemProxyFor(QUrl(QStringLiteral("https://www.example.com/")));
    isEnabled = proxy.type() != QNetworkProxy::NoProxy;
    server = isEnabled ? proxy.hostName() : QString();
    port = isEnabled ? QString::number(proxy.port()) : QString();
}

void TWindowsInternetSettings::SaveProxySettings(const QString &proxyAddress, const QString &proxyPort,
                                                 bool proxyEnabled)
{
    // The emulated user registry starts empty, so the key is created here.
    TRegistry registry(TRegistryRoot::CurrentUser);
    // Opens the key with creation; if even that fails, nothing is written.
    if (!registry.OpenKey(InternetSettingsKey, true))
        return;
    const QString oldValue = registry.ReadString(QStringLiteral("ProxyServer")).value_or(QString());
    registry.WriteString(QStringLiteral("ProxyServer"), MergeHttpProxy(oldValue, proxyAddress, proxyPort));
    registry.WriteBool(QStringLiteral("ProxyEnable"), proxyEnabled);
}

void TWindowsInternetSettings::TurnOffCertificateReview(bool &lastState)
{
    TRegistry registry(TRegistryRoot::CurrentUser);
    // An unopenable key and a value that is missing or not boolean both throw before anything is
    // changed.
    if (!registry.OpenKeyReadOnly(InternetSettingsKey))
        throw ERegistryException(QStringLiteral("Cannot open key %1").arg(InternetSettingsKey));
    const std::optional<bool> state = registry.ReadBool(QStringLiteral("CertificateRevocation"));
    if (!state)
        throw ERegistryException(QStringLiteral("Invalid data type for 'CertificateRevocation'"));
    lastState = *state;
    SetCertificateReview(false);
}

void TWindowsInternetSettings::SetCertificateReview(bool newState)
{
    TRegistry registry(TRegistryRoot::CurrentUser);
    if (registry.OpenKeyReadOnly(InternetSettingsKey))
        registry.WriteBool(QStringLiteral("CertificateRevocation"), newState);
}

void TWindowsInternetSettings::SetProxyForCurrentProcess(const QString &proxyAddress, const QString &proxyPort,
                                                         bool proxyEnabled)
{
    if (!proxyEnabled) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    bool ok = false;
    const int port = proxyPort.toInt(&ok);
    // The port falls back to 80 when it is not a number or not positive, and this proxy carries no
    // credentials.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, proxyAddress, static_cast<quint16>(ok && port > 0 ? port : 80)));
}
