/*
 * Builds a provider client from the stored registration. Google is the fallback for every kind
 * other than the Microsoft value, and only the Google client gets the registration's client
 * secret; the Microsoft client gets the Exchange scope and the common tenant instead. Client ID,
 * endpoints and proxy settings are then copied onto whichever client was made.
 */
#include "transports/oauth/OAuthClient.h"

#include "transports/oauth/OAuthGoogle.h"
#include "transports/oauth/OAuthMicrosoft.h"
#include "transports/oauth/OAuthRegistration.h"

std::unique_ptr<TOAuth> CreateRegisteredOAuthClient(int kind, bool useProxy, const QString &proxyHost,
                                                    const QString &proxyPort, const QString &proxyLogin,
                                                    const QString &proxyPassword)
{
    // An unknown kind, such as 0 or 7, also yields a Google client.
    const bool google = kind != static_cast<int>(TOAuthKind::Microsoft);
    const TOAuthRegistration registration = GetOAuthRegistration(google ? TOAuthKind::Google : TOAuthKind::Microsoft);
    std::unique_ptr<TOAuth> oauth;
    if (google) {
        oauth = std::make_unique<TOAuthGoogle>();
        oauth->SetClientSecret(registration.ClientSecret);
        oauth->Scope = TOAuthGoogle::GmailScope;
    } else {
        oauth = std::make_unique<TOAuthMicrosoft>();
        oauth->Scope = TOAuthMicrosoft::ExchangeScope;
        oauth->Tenant = TOAuthMicrosoft::CommonTenant;
    }
    oauth->ClientID = registration.ClientID;
    oauth->AuthorityBase = registration.AuthorityBase;
    oauth->ApiBase = registration.ApiBase;
    oauth->UseProxy = useProxy;
    oauth->ProxyHost = proxyHost;
    oauth->ProxyPort = proxyPort;
    oauth->ProxyLogin = proxyLogin;
    oauth->ProxyPassword = proxyPassword;
    return oauth;
}
