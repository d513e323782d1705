#pragma once

#include "transports/core/AbstractConnector.h"
#include "transports/smtp/SMTPSend.h"

#include <QSharedPointer>

#include <memory>

// Connector of the SMTP transport. Nothing stays connected: every use makes its own client.
class TSMTPConnector : public TAbstractConnector
{
public:
    // A new client set up from the settings, as a QSharedPointer<TSMTPSend> in the variant; the
    // receiver logs it out.
    bool GetSession(QVariant &session, TErrorObject &error) override;
    bool Connect(TErrorObject &error) override;
    void Disconnect() override { _connected = false; }

    std::unique_ptr<TSMTPSend> NewClient() const;

    // Authentication is on, but the login or the password is empty: no server is asked.
    static constexpr int CredentialsMissingText = 90761;
    // The server's certificate was refused: the lead line above the certificate's problems, in
    // place of the advice to check the account and proxy settings, which would not help.
    static constexpr int CertificateRefusedText = 90792;

    // Language text n with "Gmail" named "SMTP".
    static QString SmtpText(int number);

    // What the user reads when a login failed: what happened, with the server, its reason and the
    // next step, or what was wrong with the server's certificate and what helps. Taken from the
    // client before it logs out, whose QUIT would replace the refusal's reply.
    static QString FailureText(const TSMTPSend &client, const QString &reason);
};

Q_DECLARE_METATYPE(QSharedPointer<TSMTPSend>)
