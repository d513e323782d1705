/*
 * Supplies the Microsoft identity platform's endpoints and request bodies to TOAuth. Every URL is
 * built under AuthorityBase with the Tenant path segment, the bodies send the scope where the
 * Google ones send a client secret, and the signed-in address is read from the user object under
 * ApiBase.
 */
#include "transports/oauth/OAuthMicrosoft.h"

const QString TOAuthMicrosoft::ExchangeScope =
    QStringLiteral("https://outlook.office365.com/.default%20offline_access");
const QString TOAuthMicrosoft::GraphScope = QStringLiteral("https://graph.microsoft.com/.default%20offline_access");
const QString TOAuthMicrosoft::CommonTenant = QStringLiteral("common");

QString TOAuthMicrosoft::GetAccessURL() const
{
    return AuthorityBase +
           QStringLiteral("/%1/oauth2/v2.0/authorize?client_id=%2&response_type=code&redirect_uri=%3"
                          "&response_mode=query&scope=%4")
               .arg(Tenant, ClientID, RedirectUri, Scope) +
           AuthorizationQuerySuffix();
}

QString TOAuthMicrosoft::GetLoginedUserEmail()
{
    // The address is the "mail" member; an account without one gives an empty result.
    return GetJSONParamValue(QStringLiteral("mail"), GETCommand(ApiBase + QStringLiteral("/v1.0/me/")));
}

QByteArray TOAuthMicrosoft::GetAccessTokenRequestBody() const
{
    return (QStringLiteral("client_id=%1&scope=%2&redirect_uri=%3&code=%4&grant_type=authorization_code")
                .arg(ClientID, Scope, RedirectUri, FormValue(Response_code)) +
            VerifierBodySuffix())
        .toUtf8();
}

QByteArray TOAuthMicrosoft::GetRefreshTokenRequestBody() const
{
    // The refresh repeats the scope next to the encoded refresh token.
    return QStringLiteral("client_id=%1&scope=%2&redirect_uri=%3&refresh_token=%4&grant_type=refresh_token")
        .arg(ClientID, Scope, RedirectUri, FormValue(Refresh_token))
        .toUtf8();
}

QString TOAuthMicrosoft::GetTokenURL() const
{
    // With CommonTenant the path ends in /common/oauth2/v2.0/token.
    return AuthorityBase + QStringLiteral("/%1/oauth2/v2.0/token").arg(Tenant);
}

QString TOAuthMicrosoft::GetAuthorizationHeaderFormat() const { return QStringLiteral("Authorization: Bearer %1"); }
