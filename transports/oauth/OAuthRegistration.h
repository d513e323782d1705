#pragma once

#include <QString>

// The application's registration with a provider: client identifier, client secret (Google
// only) and the endpoint bases. An administrator supplies the identifiers and the secret under
// the client's machine key (OAuthGoogleClientId, OAuthGoogleClientSecret, OAuthMicrosoftClientId);
// without them the build configuration's defaults apply. Nothing secret is kept in the sources.
struct TOAuthRegistration
{
    QString ClientID;
    QString ClientSecret;
    QString AuthorityBase;
    QString ApiBase;
};

enum class TOAuthKind { Google = 1, Microsoft = 2 };

TOAuthRegistration GetOAuthRegistration(TOAuthKind kind);
// Replaces the registration of that kind for this process (tests point it at loopback peers).
void SetOAuthRegistration(TOAuthKind kind, const TOAuthRegistration &registration);
// Back to the machine settings and the build's defaults.
void ResetOAuthRegistration(TOAuthKind kind);
