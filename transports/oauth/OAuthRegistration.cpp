/*
 * Supplies each provider's client registration. A per-process override set through
 * SetOAuthRegistration wins; otherwise the identifiers are read from the machine settings on every
 * call, with the build's values as fallback. One mutex guards both overrides, so a test can swap a
 * registration while another thread reads it.
 */
#include "transports/oauth/OAuthRegistration.h"

#include "commons_clients/settings/SettingsStore.h"
#include "platform/settings/Registry.h"

#include <QMutex>

#include <optional>

#ifndef QV_OAUTH_GOOGLE_CLIENT_ID
#define QV_OAUTH_GOOGLE_CLIENT_ID ""
#endif
#ifndef QV_OAUTH_GOOGLE_CLIENT_SECRET
#define QV_OAUTH_GOOGLE_CLIENT_SECRET ""
#endif
#ifndef QV_OAUTH_MICROSOFT_CLIENT_ID
#define QV_OAUTH_MICROSOFT_CLIENT_ID ""
#endif

namespace {

// Guards the two overrides. GetOAuthRegistration also holds it while it reads the registry.
QMutex registrationMutex;
std::optional<TOAuthRegistration> googleOverride;
std::optional<TOAuthRegistration> microsoftOverride;

// A value the administrator put under the client's machine key, else the build's default.
QString MachineValue(const QString &name, const char *buildDefault)
{
    TRegistry registry(TRegistryRoot::LocalMachine);
    // Read-only access under the local-machine root. A key that cannot be opened falls through to
    // the build default.
    if (registry.OpenKeyReadOnly(SettingsRegistryKeyPath(ssMain))) {
        // A missing value and a value of only spaces both count as unset.
        const QString value = registry.ReadString(name).value_or(QString()).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return QString::fromUtf8(buildDefault);
}

} // namespace

TOAuthRegistration GetOAuthRegistration(TOAuthKind kind)
{
    QMutexLocker lock(&registrationMutex);
    if (kind == TOAuthKind::Google) {
        if (googleOverride)
            return *googleOverride;
        return {MachineValue(QStringLiteral("OAuthGoogleClientId"), QV_OAUTH_GOOGLE_CLIENT_ID),
                MachineValue(QStringLiteral("OAuthGoogleClientSecret"), QV_OAUTH_GOOGLE_CLIENT_SECRET),
                QStringLiteral("https://accounts.google.com"), QStringLiteral("https://www.googleapis.com")};
    }
    if (microsoftOverride)
        return *microsoftOverride;
    // Any kind other than Google lands here, and the Microsoft registration carries no client
    // secret.
    return {MachineValue(QStringLiteral("OAuthMicrosoftClientId"), QV_OAUTH_MICROSOFT_CLIENT_ID), QString(),
            QStringLiteral("https://login.microsoftonline.com"), QStringLiteral("https://graph.microsoft.com")};
}

void SetOAuthRegistration(TOAuthKind kind, const TOAuthRegistration &registration)
{
    QMutexLocker lock(&registrationMutex);
    (kind == TOAuthKind::Google ? googleOverride : microsoftOverride) = registration;
}

void ResetOAuthRegistration(TOAuthKind kind)
{
    QMutexLocker lock(&registrationMutex);
    (kind == TOAuthKind::Google ? googleOverride : microsoftOverride).reset();
}
