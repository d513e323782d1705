#pragma once

#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/records/MailObject.h"
#include "commons_clients/records/SharedTypes.h"

#include <memory>

class TAbstractTransportLayer;

// What the controller needs of the current mail transport layer. The transport layers themselves
// live in transports/; an adapter over them is what the program plugs in here.
class IClientTransport
{
public:
    virtual ~IClientTransport() = default;

    virtual bool IsConnectionOpen() = 0;
    virtual bool CreateConnect(TErrorObject &error) = 0;
    virtual void DestroyConnect() = 0;
    virtual bool GetOwnerInfo(TOwnerInfo &owner, bool rootOwner, TErrorObject &error) = 0;
    virtual bool SendMail(const TMailObject &mail, TErrorObject &error) = 0;
    // Signs in again with the credentials now in the settings; the layer, and what holds it, stay.
    virtual bool RenewSignIn(TErrorObject &error)
    {
        DestroyConnect();
        return CreateConnect(error);
    }
    // The transport layer itself, for the windows that work with it directly.
    virtual TAbstractTransportLayer *Layer() { return nullptr; }
};

// Creates the layer for the effective account type, and replaces it after an account change.
class IClientTransportFactory
{
public:
    virtual ~IClientTransportFactory() = default;

    virtual std::unique_ptr<IClientTransport> CreateTransportLayer(TErrorObject &error) = 0;
    // Replaces `layer` with one for the account type now set; false with `error` when it cannot.
    virtual bool ChangeTransportLayer(std::unique_ptr<IClientTransport> &layer, TErrorObject &error) = 0;
};
