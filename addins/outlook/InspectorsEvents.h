/*
 * Event sink that TBaseSink binds to kEventInterface. The owner sets _OnNewInspector before
 * connecting. Host calls arrive through the DoInvoke override, which receives the DispID and the
 * argument map.
 */
#pragma once

#include "addins/common/BaseSink.h"
#include "platform/office/OutlookHost.h"

#include <functional>

// New-inspector events of the mail program (NewInspector = DispID 61441).
class TInspectorsEvents : public TBaseSink
{
public:
    using TNewInspector = std::function<void(const std::shared_ptr<IOutlookInspector> &inspector)>;

    static constexpr qint32 kNewInspectorDispId = 61441;
    static const QUuid kEventInterface;

    TInspectorsEvents() : TBaseSink(kEventInterface) {}
    QString ClassName() const override { return QStringLiteral("TInspectorsEvents"); }

    TNewInspector _OnNewInspector;

protected:
    qint32 DoInvoke(qint32 dispId, TDispParams &params, const QList<int> &map) override;
};
