#pragma once

#include "client/core/ClientTransport.h"
#include "transports/core/AbstractTransportLayer.h"

#include <memory>

// The controller's view of a transport layer of transports/.
class TTransportLayerAdapter : public IClientTransport
{
public:
    // A failed address-book load is told to the user in a tray balloon, once per series.
    explicit TTransportLayerAdapter(std::unique_ptr<TAbstractTransportLayer> layer);

    bool IsConnectionOpen() override;
    bool CreateConnect(TErrorObject &error) override;
    void DestroyConnect() override;
    bool GetOwnerInfo(TOwnerInfo &owner, bool rootOwner, TErrorObject &error) override;
    bool SendMail(const TMailObject &mail, TErrorObject &error) override;
    bool RenewSignIn(TErrorObject &error) override;
    TAbstractTransportLayer *Layer() override { return m_layer.get(); }

    std::unique_ptr<TAbstractTransportLayer> Release() { return std::move(m_layer); }

private:
    std::unique_ptr<TAbstractTransportLayer> m_layer;
};

// Creates layers with the transport factory for the effective account type.
class TTransportLayerFactoryAdapter : public IClientTransportFactory
{
public:
    std::unique_ptr<IClientTransport> CreateTransportLayer(TErrorObject &error) override;
    bool ChangeTransportLayer(std::unique_ptr<IClientTransport> &layer, TErrorObject &error) override;
};
