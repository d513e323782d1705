#pragma once

#include <QPoint>
#include <QRect>

// Where a window that is being moved to `target` ends up: an edge that comes within `distance`
// pixels of the same edge of the work area is put on it. Left, right, top and bottom are checked in
// that order and a later check wins, so horizontal and vertical snapping are independent.
QPoint SnapToWorkArea(const QRect &target, const QRect &workArea, int distance = 10);

// The work area of the primary screen: the screen less the panels and the task bar.
QRect PrimaryWorkArea();
