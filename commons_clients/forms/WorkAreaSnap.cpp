/*
 * Snaps the edges of a moving window to the work area, and reads the work area of the primary
 * screen.
 */
#include "commons_clients/forms/WorkAreaSnap.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

QPoint SnapToWorkArea(const QRect &target, const QRect &workArea, int distance)
{
    // Right and bottom edges are taken exclusive (left + width), as the window system counts them.
    const int workRight = workArea.x() + workArea.width();
    const int workBottom = workArea.y() + workArea.height();
    int x = target.x();
    int y = target.y();
    if (std::abs(target.x() - workArea.x()) <= distance)
        x = workArea.x();
    // E.g. with a work area of 0,0 1920x1040, distance 10 and a target at x 1705 with width 210,
    // the right edge at 1915 is within 5 of 1920, so x becomes 1710.
    if (std::abs(target.x() + target.width() - workRight) <= distance)
        x = workRight - target.width();
    if (std::abs(target.y() - workArea.y()) <= distance)
        y = workArea.y();
    if (std::abs(target.y() + target.height() - workBottom) <= distance)
        y = workBottom - target.height();
    return QPoint(x, y);
}

QRect PrimaryWorkArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen, this returns an empty rect.
    return screen ? screen->availableGeometry() : QRect();
}
