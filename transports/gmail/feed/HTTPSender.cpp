#include "transports/gmail/feed/HTTPSender.h"

#include "transports/core/TrustedCertificates.h"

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

THTTPSender::THTTPSender(const QString &method, const QString &authKey, const QString &url, const QString &apiVersion)
    : Method(method), URL(url), AuthKey(authKey), ApiVersion(apiVersion), m_proxy(ProxySettings())
{
}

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
    return QStringList{QStringLiteral("GData-Version: ") + ApiVersion,
                       QStringLiteral("Authorization: OAuth ") + AuthKey} +
           ExtendedHeaders;
}

THTTPSender::Answer THTTPSender::Perform(const QByteArray &verb, const QString &url) const
{
    Answer answer;
    QNetworkAccessManager manager;
    if (m_proxy.HttpProxyHost.isEmpty()) {
        manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    } else {
        bool ok = false;
        const int port = m_proxy.HttpProxyPort.toInt(&ok);
        manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, m_proxy.HttpProxyHost,
                                       static_cast<quint16>(ok && port > 0 && port < 65536 ? port : 80),
                                       m_proxy.HttpProxyUser, m_proxy.HttpProxyPassword));
    }

    QNetworkRequest request{QUrl(url)};
    request.setSslConfiguration(trust.HttpsConfiguration());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The token goes only where the request was addressed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(TimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, MimeType);
    for (const QString &line : RequestHeaders()) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            request.setRawHeader(line.left(colon).trimmed().toUtf8(), line.mid(colon + 1).trimmed().toUtf8());
    }

    // head() tells the reply that no body follows the headers.
    const std::unique_ptr<QNetworkReply> reply(verb == "HEAD" ? manager.head(request)
                                                              : manager.sendCustomRequest(request, verb));
    qint64 received = 0;
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 bytes, qint64) {
        if (OnReadData && bytes > received)
            OnReadData(bytes - received);
        received = qMax(received, bytes);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.exchanged = answer.status > 0;
    answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    answer.headers = reply->rawHeaderPairs();
    answer.body = reply->readAll();
    return answer;
}

bool THTTPSender::SendRequest()
{
    m_resultCode = 0;
    m_document.clear();
    if (blank(Method) || blank(URL) || blank(AuthKey) || blank(ApiVersion))
        return false;
    const Answer answer = Perform(Method.toUtf8(), URL);
    m_resultCode = answer.status;
    m_document = answer.body;
    return answer.exchanged;
}

qint64 THTTPSender::GetLength(const QString &url) const
{
    if (blank(url) || blank(AuthKey) || blank(ApiVersion))
        return -1;
    const Answer answer = Perform("HEAD", url);
    if (!answer.exchanged || answer.status != 200)
        return -1;
    QStringList lines{QStringLiteral("HTTP/1.1 %1 %2").arg(answer.status).arg(answer.reason)};
    for (const auto &header : answer.headers)
        lines << QString::fromLatin1(header.first + ": " + header.second);
    qint64 length = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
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
