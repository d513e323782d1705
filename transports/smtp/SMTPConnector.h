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

    // Language text n with "Gmail" named "SMTP".
    static QString SmtpText(int number);
};

Q_DECLARE_METATYPE(QSharedPointer<TSMTPSend>)
