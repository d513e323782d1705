#pragma once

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
    };
    static void SetProxySettings(const TProxySettings &settings);
    static TProxySettings ProxySettings();

    // With a non-empty list, only these CAs are trusted (the tests' CA); else the system's.
    static void SetTrustedCaCertificates(const QList<QSslCertificate> &certificates);

    static constexpr int TimeoutMs = 60000;

    THTTPSender(const QString &method, const QString &authKey, const QString &url, const QString &apiVersion);

    QString Method;
    QString URL;
    QString AuthKey;
    QString ApiVersion;
    QStringList ExtendedHeaders;
    QString MimeType = QStringLiteral("application/atom+xml");

    // Called with the number of bytes each time more of the response body arrived.
    std::function<void(qint64 bytes)> OnReadData;

    // False without any traffic when method, address, token or version is blank, and when no
    // HTTP answer came; an HTTP error status still counts as an exchange (see Document).
    bool SendRequest();
    // Expected size of the answer to a GET of the address, learned by a HEAD: the content length
    // plus the header text without its content-length and first connection line; -1 unless 200.
    qint64 GetLength(const QString &url) const;
    void Clear();

    // The answer of the last SendRequest.
    int ResultCode() const { return m_resultCode; }
    const QByteArray &Document() const { return m_document; }

private:
    struct Answer
    {
        bool exchanged = false;
        int status = 0;
        QString reason;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
    };
    QStringList RequestHeaders() const;
    Answer Perform(const QByteArray &verb, const QString &url) const;

    TProxySettings m_proxy;
    int m_resultCode = 0;
    QByteArray m_document;
};
