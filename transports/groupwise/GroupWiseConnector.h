#pragma once

#include "platform/groupwise/GroupWiseObjects.h"
#include "transports/core/AbstractConnector.h"

#include <QMutex>

// Connector of the GroupWise transport: a session of the user's GroupWise client and the account
// its login gives. The account is also read by the contacts storage's loader thread, so it is
// handed out under a lock.
class TGroupWiseConnector : public TAbstractConnector
{
public:
    ~TGroupWiseConnector() override;

    // The account as IGWAccountPtr; error id -101 and language text 203 when not connected.
    bool GetSession(QVariant &session, TErrorObject &error) override;
    bool Connect(TErrorObject &error) override;
    void Disconnect() override;

    IGWAccountPtr Account() const;

private:
    bool ConnectAcrossLogin(TErrorObject &error);

    mutable QMutex m_lock;
    IGWAccountPtr _account;
    std::shared_ptr<IGWSession> _Session;
};
