/*
 * Picks the proxy for one URL from the user's setting. A system proxy gets the user's credentials
 * only when one is found and a login is set.
 */
#include "transports/proxy/ProxyChoice.h"

#include "transports/proxy/WindowsInternetSettings.h"

QNetworkProxy TProxyChoice::ForUrl(const QUrl &url) const
{
    if (!Enabled)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (UsesSystemProxy()) {
        QNetworkProxy proxy = TWindowsInternetSettings::SystemProxyFor(url);
        if (proxy.type() != QNetworkProxy::NoProxy && !Login.isEmpty()) {
            proxy.setUser(Login);
            proxy.setPassword(Password);
        }
        return proxy;
    }
    bool ok = false;
    // A port that is not a number or lies outside 1 to 65535 falls back to 80: "8080" gives 8080,
    // "70000" gives 80.
    const int port = Port.toInt(&ok);
    return QNetworkProxy(QNetworkProxy::HttpProxy, Host,
                         static_cast<quint16>(ok && port > 0 && port < 65536 ? port : 80), Login, Password);
}
