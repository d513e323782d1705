#pragma once

#include "transports/core/BoundedHttp.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A failed OAuth request. A refusal by the server (an HTTP status) carries the status code and
// the server's error text; any other failure (network, TLS, time-out, a reply without a token)
// has StatusCode 0.
class EOAuthError : public std::runtime_error
{
public:
    EOAuthError(const QString &message, int statusCode = 0, const QString &serverText = QString())
        : std::runtime_error(message.toStdString()), m_message(message), m_statusCode(statusCode),
          m_serverText(serverText)
    {
    }
    QString Message() const { return m_message; }
    int StatusCode() const { return m_statusCode; }
    bool IsProtocolError() const { return m_statusCode != 0; }
    QString ServerText() const { return m_serverText; }

private:
    QString m_message;
    int m_statusCode;
    QString m_serverText;
};

// OAuth 2 client over HTTPS (TLS 1.2 or later, certificates verified). Requests are synchronous:
// each runs its own event loop on the calling thread, so one object belongs to one thread.
class TOAuth
{
public:
    static constexpr int ReadTimeoutMs = 60000;
    static constexpr qint64 MaxReplyBytes = 1024 * 1024;
    static constexpr int DeadlineMs = 90000;
    // The loopback redirect URI registered for the client identifiers.
    static const QString DefaultRedirectUri;

    TOAuth();
    virtual ~TOAuth();
    TOAuth(const TOAuth &) = delete;
    TOAuth &operator=(const TOAuth &) = delete;

    // With a non-empty list, only these CAs are trusted (the tests' CA); else the system's.
    static void SetTrustedCaCertificates(const QList<QSslCertificate> &certificates);

    QString ClientID;
    QString RedirectUri = DefaultRedirectUri;
    // Scheme and host of the sign-in and token endpoints, and of the user-information API.
    QString AuthorityBase;
    QString ApiBase;
    QString Scope;
    QString Tenant;
    QString Access_token;
    QString Refresh_token;
    QString Response_code;
    // Size cap, inactivity time-out and overall deadline of each request.
    BoundedHttp::TLimits Limits{MaxReplyBytes, ReadTimeoutMs, DeadlineMs};
    bool UseProxy = false;
    QString ProxyHost;
    QString ProxyPort;
    QString ProxyLogin;
    QString ProxyPassword;

    // A fresh random state and PKCE code verifier for the next browser sign-in; the listener
    // accepts only a redirect that returns this state.
    void NewAuthorizationRequest();
    QString State() const { return m_state; }
    QString CodeVerifier() const { return m_codeVerifier; }
    // The S256 challenge of a verifier: unpadded base64url of its SHA-256.
    static QString CodeChallenge(const QString &verifier);

    // Stored URL-path-encoded, as it goes into the request bodies.
    void SetClientSecret(const QString &secret);
    QString ClientSecret() const { return m_clientSecret; }
    QString Expires_in() const { return m_expiresIn; }

    // Each returns the reply body; an HTTP error status or a transport failure throws EOAuthError.
    QByteArray GETCommand(const QString &url, const QStringList &params = {}, const QStringList &headers = {});
    QByteArray POSTCommand(const QString &url, const QStringList &params, const QStringList &headers,
                           const QByteArray &body, const QString &mime);
    QByteArray PUTCommand(const QString &url, const QStringList &headers, const QByteArray &body, const QString &mime);
    void DELETECommand(const QString &url, const QStringList &headers = {});

    // Exchanges Response_code for tokens; a reply without an access token throws.
    QString GetAccessToken();
    // Exchanges Refresh_token for a new access token; a rotated refresh token in the reply
    // replaces Refresh_token.
    QString RefreshToken();

    // A top-level member of a JSON object as text: strings without quotes, numbers as digits;
    // empty when missing, null, or the text is no JSON object.
    static QString GetJSONParamValue(const QString &paramName, const QByteArray &json);

    // The tokens of a token endpoint's reply; empty ones the reply does not hold.
    struct TTokenReply
    {
        QString AccessToken;
        QString ExpiresIn;
        QString RefreshToken;
    };
    // A reply without an access token throws EOAuthError.
    static TTokenReply ReadTokenReply(const QByteArray &reply);

    virtual QString GetAccessURL() const = 0;
    // The signed-in user's address; empty when the service reports none.
    virtual QString GetLoginedUserEmail() = 0;

protected:
    virtual QByteArray GetAccessTokenRequestBody() const = 0;
    virtual QByteArray GetRefreshTokenRequestBody() const = 0;
    virtual QString GetTokenURL() const = 0;
    // The Authorization header line with "%1" for the access token.
    virtual QString GetAuthorizationHeaderFormat() const = 0;

    // A value from outside (code, token) encoded so it stays one form field.
    static QString FormValue(const QString &value);
    // "?name=value&..." of "name=value" lines, names and values encoded; empty without lines.
    static QString QueryText(const QStringList &params);
    // "&state=...&code_challenge=...&code_challenge_method=S256" once a sign-in was started.
    QString AuthorizationQuerySuffix() const;
    // "&code_verifier=..." for the code exchange of a started sign-in.
    QString VerifierBodySuffix() const;

private:
    QByteArray Request(const QByteArray &verb, const QString &url, const QStringList &headers, const QByteArray *body,
                       const QString &mime);
    void TakeTokens(const QByteArray &reply);

    QString m_state;
    QString m_codeVerifier;
    QString m_clientSecret;
    QString m_expiresIn;
};
