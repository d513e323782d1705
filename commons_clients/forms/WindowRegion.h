#pragma once

#include <QRegion>
#include <QSize>

// Outline of a window with rounded corners: the rectangle of `size` whose corners are quarters of
// an ellipse of ellipseWidth x ellipseHeight, as hard-edged as a window region.
QRegion RoundedWindowRegion(QSize size, int ellipseWidth, int ellipseHeight);
