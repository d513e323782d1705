/*
 * Handles only the new-inspector event. Any other DispID answers MemberNotFound and a missing
 * first argument answers ParamNotFound; otherwise the handler, if set, gets the inspector.
 */
#include "addins/outlook/InspectorsEvents.h"

const QUuid TInspectorsEvents::kEventInterface{QStringLiteral("{00063079-0000-0000-C000-000000000046}")};

qint32 TInspectorsEvents::DoInvoke(qint32 dispId, TDispParams &params, const QList<int> &map)
{
    if (dispId != kNewInspectorDispId)
        return DispResult::MemberNotFound;
    if (map.isEmpty() || !params.args[map[0]])
        return DispResult::ParamNotFound;
    if (_OnNewInspector)
        _OnNewInspector(params.args[map[0]]->value<std::shared_ptr<IOutlookInspector>>());
    return DispResult::Ok;
}
