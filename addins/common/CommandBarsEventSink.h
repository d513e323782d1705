/*
 * Sink for the update events of command bars. The owner sets _OnUpdate and connects the sink, or a
 * subclass overrides DoUpdate instead.
 */
#pragma once

#include "addins/common/BaseSink.h"

#include <functional>

// Update events of the host's command bars (event interface {000C0352-...}, OnUpdate = DispID 1).
class TCommandBarsEventSink : public TBaseSink
{
public:
    using TOnCommandBarsOnUpdate = std::function<void()>;

    static constexpr qint32 kOnUpdateDispId = 1;
    static const QUuid kEventInterface;

    TCommandBarsEventSink() : TBaseSink(kEventInterface) {}
    QString ClassName() const override { return QStringLiteral("TCommandBarsEventSink"); }

    // Empty means the event is accepted and ignored.
    TOnCommandBarsOnUpdate _OnUpdate;

protected:
    qint32 DoInvoke(qint32 dispId, TDispParams &params, const QList<int> &map) override;
    virtual void DoUpdate();
};
