/*
 * Builds a window mask by painting a filled rounded rectangle into a one-bit bitmap and turning
 * its set pixels into a region.
 */
#include "commons_clients/forms/WindowRegion.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>

QRegion RoundedWindowRegion(QSize size, int ellipseWidth, int ellipseHeight)
{
    // An empty size gives an empty region.
    if (size.isEmpty())
        return QRegion();
    QBitmap mask(size);
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    // Antialiasing stays off because each mask pixel is either inside or outside.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    // The ellipse sizes are halved into corner radii; e.g. 20 gives a radius of 10.
    painter.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), ellipseWidth / 2.0, ellipseHeight / 2.0);
    painter.end();
    return QRegion(mask);
}
