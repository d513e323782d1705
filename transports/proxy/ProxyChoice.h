#pragma once

#include <QNetworkProxy>
#include <QString>
#include <QUrl>

// The proxy one HTTP request goes through, from the user's proxy setting: off means direct,
// on with a host means that proxy, on without a host means the desktop's own proxy (the
// http_proxy/https_proxy/no_proxy environment or the desktop's proxy settings).
struct TProxyChoice
{
    bool Enabled = false;
    QString Host;
    QString Port;
    QString Login;
    QString Password;

    bool UsesSystemProxy() const { return Enabled && Host.trimmed().isEmpty(); }
    QNetworkProxy ForUrl(const QUrl &url) const;
};
