#pragma once

#include "transports/core/BoundedHttp.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <functional>

// One request to the contacts feed: adds the protocol-version and OAuth headers, goes through the
// feed proxy settings that were current when it was made, verifies the server's certificate and
// never follows a redirect. Synchronous; an object belongs to one call on one thread.
class THTTPSender
{
public:
    // The proxy of all feed requests (empty host: direct); written by the Gmail transport.
    struct TProxySettings
    {
        QString HttpProxyHost;
        QString HttpProxyPort;
        QString HttpProxyUser;
        QString HttpProxyPassword;
        // The proxy setting is on: without a host the desktop's proxy is used.
        bool Enabled = false;
    };
    static void SetProxySettings(const TProxySettings &settings);
    static TProxySettings ProxySettings();

    // With a non-empty list, only these CAs are trusted (the tests' CA); else the system's.
    static void SetTrustedCaCertificates(const QList<QSslCertificate> &certificates);

    static constexpr int TimeoutMs = 60000;
    static constexpr qint64 MaxReplyBytes = 32 * 1024 * 1024;
    static constexpr int DeadlineMs = 5 * 60 * 1000;

    THTTPSender(const QString &method, const QString &authKey, const QString &url, const QString &apiVersion);

    QString Method;
    QString URL;
    QString AuthKey;
    QString ApiVersion;
    QStringList ExtendedHeaders;
    QString MimeType = QStringLiteral("application/atom+xml");

    // Size cap, inactivity time-out and overall deadline of each request.
    BoundedHttp::TLimits Limits{MaxReplyBytes, TimeoutMs, DeadlineMs};

    // Called with the number of bytes each time more of the response body arrived.
    std::function<void(qint64 bytes)> OnReadData;
    // Looked at while a request runs: True ends it at once (as a failed exchange).
    std::function<bool()> StopRequested;

    // False without any traffic when method, address, token or version is blank, and when no
    // whole HTTP answer came (no connection, a redirect, a reply over the cap, the deadline);
    // FailureText then tells why. An HTTP error status still counts as an exchange (see
    // Document and ResultCode).
    bool SendRequest();
    QString FailureText() const { return m_failureText; }
    // Expected size of the answer to a GET of the address, learned by a HEAD: the content length
    // plus the header text without its content-length and first connection line; -1 unless 200.
    qint64 GetLength(const QString &url) const;
    void Clear();

    // The answer of the last SendRequest.
    int ResultCode() const { return m_resultCode; }
    const QByteArray &Document() const { return m_document; }

private:
    QStringList RequestHeaders() const;
    BoundedHttp::TAnswer Perform(const QByteArray &verb, const QString &url) const;

    TProxySettings m_proxy;
    int m_resultCode = 0;
    QByteArray m_document;
    QString m_failureText;
};
