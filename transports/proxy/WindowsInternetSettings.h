#pragma once

#include <QNetworkProxy>
#include <QString>
#include <QUrl>

// The user's Internet Settings (system proxy, certificate-revocation switch) kept in the
// registry layer, and the proxy of this process for our own HTTP helpers.
class TWindowsInternetSettings
{
public:
    static const QString InternetSettingsKey;

    // The desktop's proxy for HTTPS as desktop programs on Linux find it (the http_proxy,
    // https_proxy and no_proxy environment, the desktop's proxy settings); isEnabled tells
    // whether there is one.
    static void GetProxyData(QString &server, QString &port, bool &isEnabled);
    // The desktop's proxy for one address (no_proxy applies); NoProxy for a direct connection.
    static QNetworkProxy SystemProxyFor(const QUrl &url);
    // Puts the HTTP proxy into ProxyServer, keeping the other protocols' entries, and writes
    // ProxyEnable. Failures are swallowed.
    static void SaveProxySettings(const QString &proxyAddress, const QString &proxyPort, bool proxyEnabled);
    // Records the current CertificateRevocation value in lastState and stores False. Only the
    // value is kept: our TLS connections always verify certificates. Throws ERegistryException
    // when the value is missing.
    static void TurnOffCertificateReview(bool &lastState);
    static void SetCertificateReview(bool newState);
    // The application-wide proxy of QNetworkAccessManager users that do not choose their own.
    static void SetProxyForCurrentProcess(const QString &proxyAddress, const QString &proxyPort, bool proxyEnabled);

    // ProxyServer is either "host:port" or entries "protocol=host:port" separated by ";".
    // The HTTP entry (or the plain value) split at its first ":"; a text without ":" gives an
    // empty server and the whole text as port.
    static void ParseProxyServer(const QString &value, QString &server, QString &port);
    // The HTTP entry replaced (or added) entry by entry; a plain value is replaced.
    static QString MergeHttpProxy(const QString &oldValue, const QString &address, const QString &port);
};
