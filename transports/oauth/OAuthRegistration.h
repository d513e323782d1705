#pragma once

#include <QString>

// The application's registration with a provider: client identifier, client secret (Google
// only) and the endpoint bases. Defaults come from the build configuration; nothing secret is
// kept in the sources.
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
