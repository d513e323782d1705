/*
 * Sends one synchronous feed request through BoundedHttp on a fresh QNetworkAccessManager. Proxy
 * settings live in a mutex-guarded global that each THTTPSender copies when it is constructed.
 * Trusted CA certificates are held in one shared TTrustedCertificates used for every request.
 * SendRequest and GetLength both go through Perform, which sets the proxy, TLS configuration,
 * content type, and the version, OAuth and extra headers. It then runs the exchange under Limits
 * with the StopRequested and OnReadData callbacks. SendRequest keeps status, body and failure text
 * for the getters, while GetLength estimates the size of a GET answer from a HEAD.
 */
#include "transports/gmail/feed/HTTPSender.h"

#include "transports/core/RequestAbortWatch.h"
#include "transports/core/TrustedCertificates.h"
#include "transports/proxy/ProxyChoice.h"

#include <QEventLoop>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <memory>

namespace {

// Guards proxySettings only. Readers receive a copy, so a sender never sees a half-written value.
QMutex settingsMutex;
THTTPSender::TProxySettings proxySettings;
TTrustedCertificates trust;

bool blank(const QString &text) { return text.trimmed().isEmpty(); }

} // namespace

void THTTPSender::SetProxySettings(const TProxySettings &settings)
{
    QMutexLocker lock(&settingsMutex);
    proxySettings = settings;
}

THTTPSender::TProxySettings THTTPSender::ProxySettings()
{
    QMutexLocker lock(&settingsMutex);
    return proxySettings;
}

void THTTPSender::SetTrustedCaCertificates(const QList<QSslCertificate> &certificates) { trust.Set(certificates); }

// The proxy is copied here, so a later SetProxySettings call does not change an existing sender.
THTTPSender::THTTPSender(const QString &method, const QString &authKey, const QString &url, const QString &apiVersion)
    : Method(method), URL(url), AuthKey(authKey), ApiVersion(apiVersion), m_proxy(ProxySettings())
{
}

// Leaves MimeType, Limits, the callbacks and the copied proxy as they are.
void THTTPSender::Clear()
{
    Method.clear();
    URL.clear();
    AuthKey.clear();
    ApiVersion.clear();
    ExtendedHeaders.clear();
    m_resultCode = 0;
    m_document.clear();
}

QStringList THTTPSender::RequestHeaders() const
{
    // The two fixed headers come first, then ExtendedHeaders. Each is a 'Name: value' line that
    // Perform later splits.
    return QStringList{QStringLiteral("GData-Version: ") + ApiVersion,
                       QStringLiteral("Authorization: OAuth ") + AuthKey} +
           ExtendedHeaders;
}

BoundedHttp::TAnswer THTTPSender::Perform(const QByteArray &verb, const QString &url) const
{
    QNetworkAccessManager manager;
    const QUrl address(url);
    // The proxy counts as on when Enabled is set or a host is given.
    manager.setProxy(TProxyChoice{m_proxy.Enabled || !m_proxy.HttpProxyHost.isEmpty(), m_proxy.HttpProxyHost,
                                  m_proxy.HttpProxyPort, m_proxy.HttpProxyUser, m_proxy.HttpProxyPassword}
                         .ForUrl(address));

    QNetworkRequest request{address};
    request.setSslConfiguration(trust.HttpsConfiguration());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setHeader(QNetworkRequest::ContentTypeHeader, MimeType);
    for (const QString &line : RequestHeaders()) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A line with no colon, or one starting with a colon, is dropped. For example, 'If-Match:
        // *' gives header If-Match with value *.
        if (colon > 0)
            request.setRawHeader(line.left(colon).trimmed().toUtf8(), line.mid(colon + 1).trimmed().toUtf8());
    }
    // Stays alive until BoundedHttp::Perform returns, since it is destroyed only at the end of
    // this scope.
    const TRequestAbortWatch stopWatch(manager, StopRequested);
    // The token goes only where the request was addressed: no redirect is followed.
    return BoundedHttp::Perform(manager, request, verb, nullptr, Limits, OnReadData);
}

bool THTTPSender::SendRequest()
{
    // Results are reset first, so a false return for blank fields leaves no stale status, body or
    // text.
    m_failureText.clear();
    m_resultCode = 0;
    m_document.clear();
    if (blank(Method) || blank(URL) || blank(AuthKey) || blank(ApiVersion))
        return false;
    const BoundedHttp::TAnswer answer = Perform(Method.toUtf8(), URL);
    // Status and body are kept even when the exchange failed.
    m_resultCode = answer.Status;
    m_document = answer.Body;
    if (!answer.Answered())
        m_failureText = answer.FailureText(QUrl(URL));
    return answer.Answered();
}

qint64 THTTPSender::GetLength(const QString &url) const
{
    if (blank(url) || blank(AuthKey) || blank(ApiVersion))
        return -1;
    const BoundedHttp::TAnswer answer = Perform("HEAD", url);
    if (!answer.Answered() || answer.Status != 200)
        return -1;
    // Rebuilds the answer's header text as lines. For example, with status line 'HTTP/1.1 200 OK'
    // (15 chars), 'Content-Type: text/xml' (22) and 'Content-Length: 100', the result is 100 + 17
    // + 24 = 141.
    QStringList lines{QStringLiteral("HTTP/1.1 %1 %2").arg(answer.Status).arg(answer.Reason)};
    for (const auto &header : answer.Headers)
        lines << QString::fromLatin1(header.first + ": " + header.second);
    qint64 length = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The first line naming content-length, in any case, supplies every digit it holds.
        // Without such a line the length is 0.
        if (!lines.at(i).toLower().contains(QLatin1String("content-length")))
            continue;
        QString digits;
        for (const QChar c : lines.at(i))
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                digits += c;
        length = digits.isEmpty() ? 0 : digits.toLongLong();
        lines.removeAt(i);
        break;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The match is case-sensitive, and only the first such line is removed.
        if (lines.at(i).contains(QLatin1String("Connection"))) {
            lines.removeAt(i);
            break;
        }
    }
    qint64 textLength = 0;
    for (const QString &line : lines)
        textLength += line.size() + 2;
    return length + textLength;
}
