/*
 * Dispatches the command bars' event calls. Only DispID 1 is handled; its arguments are ignored
 * and it calls _OnUpdate when that callback is set.
 */
#include "addins/common/CommandBarsEventSink.h"

const QUuid TCommandBarsEventSink::kEventInterface{QStringLiteral("{000C0352-0000-0000-C000-000000000046}")};

qint32 TCommandBarsEventSink::DoInvoke(qint32 dispId, TDispParams &, const QList<int> &)
{
    if (dispId != kOnUpdateDispId)
        return DispResult::MemberNotFound;
    DoUpdate();
    return DispResult::Ok;
}

void TCommandBarsEventSink::DoUpdate()
{
    if (_OnUpdate)
        _OnUpdate();
}
