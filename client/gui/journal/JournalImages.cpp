/*
 * Draws the journal's 16-pixel images with QPainter on a transparent pixmap, chosen by index.
 * Indexes 0 and 1 are white document sheets with lines, 1 adding a small blue clock. Indexes 2 to
 * 6 are coloured discs with a white mark drawn by the disc, clockHands and tick helpers. Any other
 * index gives the empty transparent pixmap.
 */
#include "client/gui/journal/JournalImages.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kBlue(0x2f, 0x6f, 0xb5), kGreen(0x3a, 0x9a, 0x48), kRed(0xc8, 0x3a, 0x32), kGrey(0x80, 0x80, 0x80),
    kDark(0x46, 0x4c, 0x4f);

// Fills a 14-pixel disc inset by one pixel, then leaves a white round pen 1.8 wide and no brush,
// so the caller's next lines draw the mark over the disc.
void disc(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// Both hands start at the centre (8,8): one points straight up and one toward the lower right.
void clockHands(QPainter &p)
{
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
}

// dx moves the whole check mark sideways. Case 5 shifts it by -0.3.
void tick(QPainter &p, qreal dx = 0)
{
    QPainterPath path;
    path.moveTo(4.5 + dx, 8.2);
    path.lineTo(7 + dx, 10.8);
    path.lineTo(11.5 + dx, 5.2);
    p.drawPath(path);
}

} // namespace

QPixmap TJournalImages::Image(int index)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Antialiasing smooths the fractional coordinates used below.
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0: // journal: a sheet with lines
    case 1: // pending: the sheet with a small clock
        p.setPen(QPen(kDark, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 1.5, 10, 13));
        // y takes 4, 6.5 and 9 (11.5 exceeds 11), so three lines are drawn, at 4.5, 7 and 9.5.
        for (qreal y = 4; y <= 11; y += 2.5)
            p.drawLine(QPointF(4.5, y + 0.5), QPointF(10.5, y + 0.5));
        if (index == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            // The small clock disc overlaps the lower right corner of the sheet.
            p.drawEllipse(QRectF(7, 7, 9, 9));
            p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(11.5, 11.5), QPointF(11.5, 8.8));
            p.drawLine(QPointF(11.5, 11.5), QPointF(13.5, 12.3));
        }
        break;
    case 2: // unsent: a clock
        disc(p, kBlue);
        clockHands(p);
        break;
    case 3: // error: an exclamation mark
        disc(p, kRed);
        p.drawLine(QPointF(8, 4), QPointF(8, 9));
        p.drawPoint(QPointF(8, 11.8));
        break;
    case 4: // ok: one tick
        disc(p, kGreen);
        tick(p);
        break;
    case 5: // finished: a tick on a darker disc with a ring
        disc(p, kGreen.darker(130));
        // The ring uses the white pen that disc left, inside the darker disc.
        p.drawEllipse(QRectF(2.8, 2.8, 10.4, 10.4));
        // A thinner pen is set for the tick after the ring.
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        tick(p, -0.3);
        break;
    case 6: // canceled: a cross
        disc(p, kGrey);
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    // An unknown index leaves the pixmap transparent.
    default:
        break;
    }
    return pm;
}
