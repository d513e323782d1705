/*
 * Sink for the click events of a command-bar button. The owner sets FOnClick, which gets the
 * clicked button and a cancel flag it may set, or a subclass overrides DoClick.
 */
#pragma once

#include "addins/common/BaseSink.h"
#include "platform/office/CommandBar.h"

#include <functional>

// Click events of a command-bar button (event interface {000C0351-...}, Click = DispID 1).
class TCommandButtonEventSink : public TBaseSink
{
public:
    using TOnCommandButtonClick =
        std::function<void(const std::shared_ptr<ICommandBarButton> &button, bool &cancelDefault)>;

    static constexpr qint32 kClickDispId = 1;
    static const QUuid kEventInterface;

    TCommandButtonEventSink() : TBaseSink(kEventInterface) {}
    QString ClassName() const override { return QStringLiteral("TCommandButtonEventSink"); }

    // Empty means the click is accepted and the cancel flag goes back unchanged.
    TOnCommandButtonClick FOnClick;

protected:
    qint32 DoInvoke(qint32 dispId, TDispParams &params, const QList<int> &map) override;
    virtual void DoClick(const std::shared_ptr<ICommandBarButton> &button, bool &cancelDefault);
};
