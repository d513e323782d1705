/*
 * Declares a sink for the mail program's application events that turns the two context-menu
 * DispIDs into calls of two assignable std::function handlers. Either handler may be left empty,
 * and the sink still accepts its event. The interface id is passed to the base sink at
 * construction.
 */
#pragma once

#include "addins/common/BaseSink.h"
#include "platform/office/OutlookHost.h"

#include <functional>

// Context-menu events of the mail program's application (ItemContextMenuDisplay = DispID 64321,
// ContextMenuClose = DispID 64422).
class TApplicationEvents : public TBaseSink
{
public:
    using TItemContextMenuDisplay = std::function<void(const std::shared_ptr<IOutlookCommandBar> &commandBar,
                                                       const std::shared_ptr<IOutlookSelection> &selection)>;
    using TContextMenuClose = std::function<void(int contextMenu)>;

    static constexpr qint32 kItemContextMenuDisplayDispId = 64321;
    static constexpr qint32 kContextMenuCloseDispId = 64422;
    static const QUuid kEventInterface;

    TApplicationEvents() : TBaseSink(kEventInterface) {}
    QString ClassName() const override { return QStringLiteral("TApplicationEvents"); }

    // Called from DoInvoke with the converted command bar and selection when that event arrives.
    TItemContextMenuDisplay _OnItemContextMenuDisplay;
    TContextMenuClose _OnContextMenuClose;

protected:
    qint32 DoInvoke(qint32 dispId, TDispParams &params, const QList<int> &map) override;
};
