#include "transports/oauth/OAuthRegistration.h"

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

QMutex registrationMutex;
std::optional<TOAuthRegistration> googleOverride;
std::optional<TOAuthRegistration> microsoftOverride;

} // namespace

TOAuthRegistration GetOAuthRegistration(TOAuthKind kind)
{
    QMutexLocker lock(&registrationMutex);
    if (kind == TOAuthKind::Google) {
        if (googleOverride)
            return *googleOverride;
        return {QStringLiteral(QV_OAUTH_GOOGLE_CLIENT_ID), QStringLiteral(QV_OAUTH_GOOGLE_CLIENT_SECRET),
                QStringLiteral("https://accounts.google.com"), QStringLiteral("https://www.googleapis.com")};
    }
    if (microsoftOverride)
        return *microsoftOverride;
    return {QStringLiteral(QV_OAUTH_MICROSOFT_CLIENT_ID), QString(),
            QStringLiteral("https://login.microsoftonline.com"), QStringLiteral("https://graph.microsoft.com")};
}

void SetOAuthRegistration(TOAuthKind kind, const TOAuthRegistration &registration)
{
    QMutexLocker lock(&registrationMutex);
    (kind == TOAuthKind::Google ? googleOverride : microsoftOverride) = registration;
}
