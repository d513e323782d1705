#pragma once

#include "platform/office/ConnectionPoint.h"

#include <QList>

namespace ArgumentMap {

// Maps each declared argument position to its entry in `params.args`: position i is entry
// n - 1 - i, and a named argument's position is its own entry. False (and `map` empty) when a
// named position lies outside the arguments or there are more names than arguments.
bool BuildArgumentMap(const TDispParams &params, QList<int> &map);

} // namespace ArgumentMap
