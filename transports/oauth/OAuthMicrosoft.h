#pragma once

#include "transports/oauth/OAuth.h"

// Microsoft identity platform sign-in for Exchange Online; no client secret.
class TOAuthMicrosoft : public TOAuth
{
public:
    static const QString ExchangeScope;
    // Only used to read the signed-in user's address.
    static const QString GraphScope;
    static const QString CommonTenant;

    QString GetAccessURL() const override;
    QString GetLoginedUserEmail() override;

protected:
    QByteArray GetAccessTokenRequestBody() const override;
    QByteArray GetRefreshTokenRequestBody() const override;
    QString GetTokenURL() const override;
    QString GetAuthorizationHeaderFormat() const override;
};
