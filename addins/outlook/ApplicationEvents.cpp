/*
 * Dispatches the two context-menu events by DispID to the handlers set on the sink, converting the
 * mapped arguments to a command bar and a selection, or to an int.
 */
#include "addins/outlook/ApplicationEvents.h"

const QUuid TApplicationEvents::kEventInterface{QStringLiteral("{0006302C-0000-0000-C000-000000000046}")};

qint32 TApplicationEvents::DoInvoke(qint32 dispId, TDispParams &params, const QList<int> &map)
{
    if (dispId == kItemContextMenuDisplayDispId) {
        // map gives each argument's index in params.args. A missing or null argument answers
        // ParamNotFound before any handler runs.
        if (map.size() < 2 || !params.args[map[0]] || !params.args[map[1]])
            return DispResult::ParamNotFound;
        // An unset handler still answers Ok, so the event counts as handled.
        if (_OnItemContextMenuDisplay)
            _OnItemContextMenuDisplay(params.args[map[0]]->value<std::shared_ptr<IOutlookCommandBar>>(),
                                      params.args[map[1]]->value<std::shared_ptr<IOutlookSelection>>());
        return DispResult::Ok;
    }
    if (dispId == kContextMenuCloseDispId) {
        if (map.isEmpty() || !params.args[map[0]])
            return DispResult::ParamNotFound;
        if (_OnContextMenuClose)
            _OnContextMenuClose(params.args[map[0]]->toInt());
        return DispResult::Ok;
    }
    // Any other DispID answers MemberNotFound.
    return DispResult::MemberNotFound;
}
