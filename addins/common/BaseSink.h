#pragma once

#include "platform/office/ConnectionPoint.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>

// Receives the events of one host object through its connection point and decodes the late-bound
// calls into typed callbacks of the add-in. The sink lives as long as its owner; destroying it
// ends the connection.
class TBaseSink : public IEventDispatch
{
public:
    ~TBaseSink() override;
    TBaseSink(const TBaseSink &) = delete;
    TBaseSink &operator=(const TBaseSink &) = delete;

    // Drops an existing connection, then advises this sink to the source's connection point of
    // the sink's event interface, keeping the source's handle while connected. Throws
    // std::runtime_error "Unable to connect <class>.\r<reason>".
    void Connect(std::shared_ptr<IConnectionPointContainer> source);
    // Never throws; a refused unadvise still releases the source.
    void Disconnect();
    bool IsConnected() const { return FSource != nullptr; }

    // Only method calls; anything else throws std::runtime_error.
    qint32 Invoke(qint32 dispId, quint16 flags, TDispParams &params) override;

    QUuid SinkIID() const { return FSinkIID; }
    virtual QString ClassName() const = 0;

protected:
    explicit TBaseSink(const QUuid &sinkIid) : FSinkIID(sinkIid) {}
    // `map` gives the entry of `params.args` for each declared argument position.
    virtual qint32 DoInvoke(qint32 dispId, TDispParams &params, const QList<int> &map) = 0;

    quint32 FCookie = 0;
    IConnectionPoint *FCP = nullptr;
    QUuid FSinkIID;
    std::shared_ptr<IConnectionPointContainer> FSource;
};
