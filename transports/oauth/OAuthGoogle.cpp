/*
 * Supplies Google's endpoints and request bodies to the TOAuth base: the sign-in URL and the token
 * URL under AuthorityBase, the form bodies of the code and refresh exchanges, and the
 * user-information call under ApiBase that yields the address.
 */
#include "transports/oauth/OAuthGoogle.h"

const QString TOAuthGoogle::GmailScope =
    QStringLiteral("https://www.googleapis.com/auth/contacts.readonly https://www.googleapis.com/auth/userinfo.email "
                   "https://mail.google.com/");

QString TOAuthGoogle::GetAccessURL() const
{
    // The state and challenge are appended only after NewAuthorizationRequest; before it the URL
    // ends at response_type.
    return AuthorityBase +
           QStringLiteral("/o/oauth2/auth?client_id=%1&redirect_uri=%2&scope=%3&response_type=code")
               .arg(ClientID, RedirectUri, Scope) +
           AuthorizationQuerySuffix();
}

QString TOAuthGoogle::GetLoginedUserEmail()
{
    return GetJSONParamValue(QStringLiteral("email"), GETCommand(ApiBase + QStringLiteral("/oauth2/v1/userinfo")));
}

QByteArray TOAuthGoogle::GetAccessTokenRequestBody() const
{
    // ClientSecret is already encoded by SetClientSecret and goes in unchanged; here only the code
    // is encoded.
    return (QStringLiteral("client_id=%1&client_secret=%2&redirect_uri=%3&code=%4&grant_type=authorization_code")
                .arg(ClientID, ClientSecret(), RedirectUri, FormValue(Response_code)) +
            VerifierBodySuffix())
        .toUtf8();
}

QByteArray TOAuthGoogle::GetRefreshTokenRequestBody() const
{
    return QStringLiteral("client_id=%1&client_secret=%2&redirect_uri=%3&refresh_token=%4&grant_type=refresh_token")
        .arg(ClientID, ClientSecret(), RedirectUri, FormValue(Refresh_token))
        .toUtf8();
}

QString TOAuthGoogle::GetTokenURL() const { return AuthorityBase + QStringLiteral("/o/oauth2/token"); }

// This header line uses the word OAuth, not Bearer, before the token.
QString TOAuthGoogle::GetAuthorizationHeaderFormat() const { return QStringLiteral("Authorization: OAuth %1"); }
