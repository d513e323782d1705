#pragma once

#include "transports/oauth/OAuth.h"

// Google sign-in for the Gmail account type: contacts, the user's address and mail.
class TOAuthGoogle : public TOAuth
{
public:
    static const QString GmailScope;

    QString GetAccessURL() const override;
    QString GetLoginedUserEmail() override;

protected:
    QByteArray GetAccessTokenRequestBody() const override;
    QByteArray GetRefreshTokenRequestBody() const override;
    QString GetTokenURL() const override;
    QString GetAuthorizationHeaderFormat() const override;
};
