#include "addins/common/ArgumentMap.h"

bool ArgumentMap::BuildArgumentMap(const TDispParams &params, QList<int> &map)
{
    const qsizetype count = params.args.size();
    map.clear();
    if (params.namedArgDispIds.size() > count)
        return false;
    map.resize(count);
    for (qsizetype i = 0; i < count; ++i)
        map[i] = int(count - 1 - i);
    for (qsizetype k = 0; k < params.namedArgDispIds.size(); ++k) {
        const qint32 position = params.namedArgDispIds[k];
        // A host naming a position the event does not have would otherwise write past the map.
        if (position < 0 || position >= count) {
            map.clear();
            return false;
        }
        map[position] = int(k);
    }
    return true;
}
