/*
 * Handles the item's Open event. The Cancel argument is found through the map and passed to
 * _OnOpen, which may change it, and is then written back. Any other DispID gets MemberNotFound.
 */
#include "addins/outlook/ItemEvents.h"

const QUuid TItemEvents::kEventInterface{QStringLiteral("{0006303A-0000-0000-C000-000000000046}")};

qint32 TItemEvents::DoInvoke(qint32 dispId, TDispParams &params, const QList<int> &map)
{
    if (dispId != kOpenDispId)
        return DispResult::MemberNotFound;
    if (map.isEmpty() || !params.args[map[0]])
        return DispResult::ParamNotFound;
    bool cancel = params.args[map[0]]->toBool();
    if (_OnOpen)
        _OnOpen(cancel);
    // Passed by reference: the host sees what the callback set.
    *params.args[map[0]] = cancel;
    return DispResult::Ok;
}
