#pragma once

#include "commons_clients/records/ErrorObject.h"

#include <QVariant>

#include <atomic>

// The connector of a transport layer: opens and closes the provider connection.
class TAbstractConnector
{
public:
    virtual ~TAbstractConnector() = default;

    virtual bool GetSession(QVariant &session, TErrorObject &error) = 0;
    virtual bool IsConnectionOpen() { return _connected; }
    virtual bool Connect(TErrorObject &error) = 0;
    virtual void Disconnect() = 0;
    // The account's credentials in the settings changed: the next Connect signs in with them.
    // Sessions already handed out stay with their holders until they end.
    virtual void ForgetSignIn() { Disconnect(); }

protected:
    // Read by the tray's look at the connection while a send's thread signs in.
    std::atomic<bool> _connected{false};
};
