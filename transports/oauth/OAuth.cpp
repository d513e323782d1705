/*
 * Runs the OAuth 2 client's HTTP exchanges. Each verb method builds an encoded query and hands off
 * to Request, which sets the proxy, the trusted certificates and the headers, performs one bounded
 * exchange and turns any failure into EOAuthError. The token methods post the subclass's request
 * body to its token URL and store the parsed reply through TakeTokens, so the tokens change only
 * after a reply that holds an access token. NewAuthorizationRequest must run before a sign-in URL
 * is built, or the URL carries no state and no PKCE challenge. All instances share one certificate
 * trust set.
 */
#include "transports/oauth/OAuth.h"

#include "transports/oauth/OAuthRedirectListener.h"

#include "commons_clients/system/EventServingWait.h"
#include "transports/core/BoundedHttp.h"
#include "transports/core/RequestAbortWatch.h"
#include "transports/core/TrustedCertificates.h"
#include "transports/proxy/ProxyChoice.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <memory>

const QString TOAuth::DefaultRedirectUri = QStringLiteral("http://127.0.0.1:34000");

namespace {

// Shared by every TOAuth object: SetTrustedCaCertificates changes the configuration that later
// requests from any instance use.
TTrustedCertificates trust;

} // namespace

// The registered port may be moved by an administrator; token refreshes name the same address as
// the sign-in, or a provider that checks it refuses them.
TOAuth::TOAuth() : RedirectUri(QStringLiteral("http://127.0.0.1:%1").arg(TOAuthRedirectListener::RegisteredPort())) {}
TOAuth::~TOAuth() = default;

void TOAuth::SetTrustedCaCertificates(const QList<QSslCertificate> &certificates) { trust.Set(certificates); }

namespace {

// Random bytes from the system generator as unpadded base64url, which needs no escaping in a URL;
// 24 bytes give 32 characters and 48 bytes give 64.
QString RandomUrlText(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator *random = QRandomGenerator::system();
    for (char &c : data)
        c = static_cast<char>(random->bounded(256));
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// Call once per sign-in: the state sent in the URL and the verifier sent in the code exchange
// belong to the same call.
void TOAuth::NewAuthorizationRequest()
{
    m_state = RandomUrlText(24);
    m_codeVerifier = RandomUrlText(48);
}

QString TOAuth::CodeChallenge(const QString &verifier)
{
    // toLatin1 loses nothing here, because the verifier holds only base64url characters.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString TOAuth::AuthorizationQuerySuffix() const
{
    if (m_state.isEmpty())
        return QString();
    return QStringLiteral("&state=%1&code_challenge=%2&code_challenge_method=S256")
        .arg(m_state, CodeChallenge(m_codeVerifier));
}

QString TOAuth::VerifierBodySuffix() const
{
    return m_codeVerifier.isEmpty() ? QString() : QStringLiteral("&code_verifier=") + m_codeVerifier;
}

void TOAuth::SetClientSecret(const QString &secret) { m_clientSecret = FormValue(secret); }

// Percent-encodes everything except unreserved characters and '/', so '&', '=', '+' or a space
// cannot split or alter a form field; "a b&c" becomes "a%20b%26c".
QString TOAuth::FormValue(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value, "/")); }

QString TOAuth::QueryText(const QStringList &params)
{
    QStringList parts;
    for (const QString &param : params) {
        // Only the first '=' splits name from value, so "q=a=b" becomes "q=a%3Db"; a line without
        // '=' becomes an encoded bare name.
        const qsizetype equals = param.indexOf('=');
        parts << (equals < 0 ? FormValue(param)
                             : FormValue(param.left(equals)) + '=' + FormValue(param.mid(equals + 1)));
    }
    // An empty list adds nothing to the URL, not a lone '?'.
    return parts.isEmpty() ? QString() : '?' + parts.join('&');
}

QByteArray TOAuth::GETCommand(const QString &url, const QStringList &params, const QStringList &headers)
{
    return Request("GET", url + QueryText(params), headers, nullptr, QString());
}

QByteArray TOAuth::POSTCommand(const QString &url, const QStringList &params, const QStringList &headers,
                               const QByteArray &body, const QString &mime)
{
    return Request("POST", url + QueryText(params), headers, &body, mime);
}

QByteArray TOAuth::PUTCommand(const QString &url, const QStringList &headers, const QByteArray &body,
                              const QString &mime)
{
    return Request("PUT", url, headers, &body, mime);
}

void TOAuth::DELETECommand(const QString &url, const QStringList &headers)
{
    Request("DELETE", url, headers, nullptr, QString());
}

QByteArray TOAuth::Request(const QByteArray &verb, const QString &url, const QStringList &headers,
                           const QByteArray *body, const QString &mime)
{
    // A fresh manager for each request, so no connection or cookie carries over between calls.
    QNetworkAccessManager manager;
    // The proxy is chosen for this URL from the proxy fields as they are at call time.
    manager.setProxy(TProxyChoice{UseProxy, ProxyHost, ProxyPort, ProxyLogin, ProxyPassword}.ForUrl(QUrl(url)));

    QNetworkRequest request{QUrl(url)};
    request.setSslConfiguration(trust.HttpsConfiguration());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // No token yet means no Authorization header at all.
    QStringList lines;
    if (!Access_token.isEmpty())
        lines << GetAuthorizationHeaderFormat().arg(Access_token);
    lines << headers;
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or starting with one, are skipped; a caller's header with the
        // same name as the Authorization line replaces it, since setRawHeader replaces and it is
        // set later.
        if (colon <= 0)
            continue;
        request.setRawHeader(line.left(colon).trimmed().toUtf8(), line.mid(colon + 1).trimmed().toUtf8());
    }
    // Content-Type goes only with a body; GET and DELETE pass none.
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, mime);

    // A quit ends the exchange at once: a token refresh nobody waits for any more must not hold
    // the program's end.
    const TRequestAbortWatch quitWatch(manager, [] { return EventServingWait::Cancelled(); });
    const BoundedHttp::TAnswer answer = BoundedHttp::Perform(manager, request, verb, body, Limits);
    // Checks run in this order: a failure reported by BoundedHttp, then an HTTP error status, then
    // any remaining network error; only after all three is the body returned.
    if (answer.Failure != BoundedHttp::TFailure::None)
        throw EOAuthError(answer.FailureText(request.url()));
    // Status 400 and above becomes a protocol error that carries the status code and the server's
    // body text.
    if (answer.Status >= 400)
        throw EOAuthError(QStringLiteral("HTTP/1.1 %1 %2").arg(answer.Status).arg(answer.Reason), answer.Status,
                          QString::fromUtf8(answer.Body));
    if (answer.Error != QNetworkReply::NoError)
        throw EOAuthError(answer.ErrorText);
    return answer.Body;
}

QString TOAuth::GetJSONParamValue(const QString &paramName, const QByteArray &json)
{
    // Malformed JSON or a non-object gives an empty object, so the lookup finds nothing and the
    // result is empty.
    const QJsonValue value = QJsonDocument::fromJson(json).object().value(paramName);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return QString();
}

TOAuth::TTokenReply TOAuth::ReadTokenReply(const QByteArray &reply)
{
    TTokenReply tokens;
    tokens.AccessToken = GetJSONParamValue(QStringLiteral("access_token"), reply);
    if (tokens.AccessToken.isEmpty())
        throw EOAuthError(QStringLiteral("The token reply holds no access token"));
    tokens.ExpiresIn = GetJSONParamValue(QStringLiteral("expires_in"), reply);
    tokens.RefreshToken = GetJSONParamValue(QStringLiteral("refresh_token"), reply);
    return tokens;
}

void TOAuth::TakeTokens(const QByteArray &reply)
{
    const TTokenReply tokens = ReadTokenReply(reply);
    Access_token = tokens.AccessToken;
    // The expiry is overwritten even when the reply leaves it out, so an old value does not
    // outlive its token.
    m_expiresIn = tokens.ExpiresIn;
    // A refresh reply may carry a rotated token that replaces the old one; without one the old stays.
    if (!tokens.RefreshToken.isEmpty())
        Refresh_token = tokens.RefreshToken;
}

QString TOAuth::GetAccessToken()
{
    // Response_code must already hold the code from the redirect; the body and the URL come from
    // the subclass.
    const QByteArray reply = POSTCommand(GetTokenURL(), {}, {}, GetAccessTokenRequestBody(),
                                         QStringLiteral("application/x-www-form-urlencoded"));
    TakeTokens(reply);
    return Access_token;
}

QString TOAuth::RefreshToken()
{
    const QByteArray reply = POSTCommand(GetTokenURL(), {}, {}, GetRefreshTokenRequestBody(),
                                         QStringLiteral("application/x-www-form-urlencoded"));
    TakeTokens(reply);
    return Access_token;
}
