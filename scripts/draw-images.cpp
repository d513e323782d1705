// Draws the pictures of the program's own windows (data/Images) in one flat style: slate caption
// colour, a blue accent and an amber second accent, light text. Built and run by scripts/draw-images.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

// Shared palette: kBar is the caption bar, kDark and kDeep are outlines and the gradient foot,
// kGlyph is unfocused caption glyphs, and kHover is the focused background of expand and collapse.
const QColor kBar(70, 76, 79);
const QColor kDark(47, 52, 54);
const QColor kDeep(36, 40, 42);
const QColor kLight(234, 234, 234);
const QColor kGlyph(200, 204, 206);
const QColor kAccent(61, 155, 196);
const QColor kAccentDark(38, 112, 146);
const QColor kAmber(232, 163, 61);
const QColor kRed(208, 81, 63);
const QColor kHover(96, 105, 109);

// Set once in main before any picture is drawn, and every save() writes below it.
QString g_out;

// A failed write is only reported on stderr: drawing goes on and main still returns 0.
void save(const QImage &image, const QString &name)
{
    const QString path = g_out + "/" + name + ".png";
    if (!image.save(path, "PNG"))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Format_ARGB32 keeps the alpha channel, so the default transparent fill stays transparent in the
// PNG.
QImage canvas(int w, int h, const QColor &fill = Qt::transparent)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

QFont font(int pixelSize, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// ---- caption buttons: 15 x 15 on the bar colour ----
void captionButton(const char *name, int kind, bool focused)
{
    // kind 0 draws the close cross, kind 1 a window outline with a thicker top edge, and any other
    // kind a bottom line. When focused, close gets a red tile and the others get kHover.
    QImage image = canvas(15, 15, kBar);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (focused) {
        p.setPen(Qt::NoPen);
        p.setBrush(kind == 0 ? kRed : kHover);
        p.drawRoundedRect(QRectF(0, 0, 15, 15), 3, 3);
    }
    QPen pen(focused ? QColor(Qt::white) : kGlyph, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case 0:
        // Half-pixel end points centre the 1.6-wide strokes, giving a cross from 4.5 to 10.5
        // inside the 15-pixel square.
        p.drawLine(QPointF(4.5, 4.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 4.5), QPointF(4.5, 10.5));
        break;
    case 1:
        p.drawRect(QRectF(4, 4.5, 7, 6.5));
        p.drawLine(QPointF(4, 5.2), QPointF(11, 5.2));
        break;
    default:
        p.drawLine(QPointF(4, 10.5), QPointF(11, 10.5));
        break;
    }
    // Painting is ended before the image is saved.
    p.end();
    save(image, QString::fromLatin1(name) + (focused ? "_focused" : ""));
}

// ---- the product mark: a page with a folded corner on an accent tile, an amber arrow ----
void drawMark(QPainter &p, const QRectF &r)
{
    // save/restore leaves the caller's pen, brush and render hints as they were.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Every measure is a fraction of the width s, and the height of r is not read, so r is taken
    // as square. For s = 24, the tile radius is 4.32 and the page is 10.08 × 13.92.
    const qreal s = r.width();
    QLinearGradient tile(r.topLeft(), r.bottomLeft());
    tile.setColorAt(0, kAccent);
    tile.setColorAt(1, kAccentDark);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(r, s * 0.18, s * 0.18);
    // page
    const QRectF page(r.x() + s * 0.26, r.y() + s * 0.18, s * 0.42, s * 0.58);
    // The sheet path cuts the top-right corner off along the fold, and the corner triangle then
    // fills that cut in a darker grey.
    const qreal fold = s * 0.13;
    QPainterPath sheet;
    sheet.moveTo(page.topLeft());
    sheet.lineTo(page.right() - fold, page.top());
    sheet.lineTo(page.right(), page.top() + fold);
    sheet.lineTo(page.bottomRight());
    sheet.lineTo(page.bottomLeft());
    sheet.closeSubpath();
    p.setBrush(QColor(246, 248, 249));
    p.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(page.right() - fold, page.top());
    corner.lineTo(page.right() - fold, page.top() + fold);
    corner.lineTo(page.right(), page.top() + fold);
    corner.closeSubpath();
    p.setBrush(QColor(190, 206, 214));
    p.drawPath(corner);
    // qMax keeps lines at least one pixel wide on small marks: s = 24 gives 0.84, which becomes
    // 1.0.
    QPen line(QColor(150, 170, 180), qMax<qreal>(1.0, s * 0.035));
    line.setCapStyle(Qt::RoundCap);
    p.setPen(line);
    for (int i = 0; i < 3; ++i) {
        // The lines lie 0.2, 0.3 and 0.4 of s below the page top. The third stops 0.17 s short of
        // the right edge instead of 0.07 s.
        const qreal y = page.top() + s * (0.2 + 0.1 * i);
        p.drawLine(QPointF(page.left() + s * 0.07, y), QPointF(page.right() - s * (i == 2 ? 0.17 : 0.07), y));
    }
    // arrow leaving the page
    QPen arrow(kAmber, s * 0.08);
    arrow.setCapStyle(Qt::RoundCap);
    arrow.setJoinStyle(Qt::RoundJoin);
    p.setPen(arrow);
    // The shaft runs from 0.5 s to 0.8 s at height 0.66 s, crossing the page's right edge. Both
    // head strokes reach 0.1 s back from its tip.
    const QPointF a(r.x() + s * 0.5, r.y() + s * 0.66), b(r.x() + s * 0.8, r.y() + s * 0.66);
    p.drawLine(a, b);
    p.drawLine(b, b + QPointF(-s * 0.1, -s * 0.1));
    p.drawLine(b, b + QPointF(-s * 0.1, s * 0.1));
    p.restore();
}

// Gives every background the vertical slate gradient, a faint accent glow near the top right
// (alpha 46 fading to 0) and a one-pixel frame.
void background(QPainter &p, const QRect &r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(82, 89, 93));
    g.setColorAt(1, kDeep);
    p.fillRect(r, g);
    QRadialGradient glow(QPointF(r.width() * 0.85, r.height() * 0.1), r.width() * 0.7);
    glow.setColorAt(0, QColor(61, 155, 196, 46));
    glow.setColorAt(1, QColor(61, 155, 196, 0));
    p.fillRect(r, glow);
    p.setPen(QColor(110, 120, 125));
    p.setBrush(Qt::NoBrush);
    // Shrunk by one so the frame's right and bottom edges stay within the image.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

// ---- message-box icons: 32 x 32 ----
void messageIcon(const char *name, const QColor &colour, const QString &glyph)
{
    // Transparent outside the circle. The text box is 31 high so the glyph sits a pixel higher
    // than in the full square.
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0, colour.lighter(115));
    g.setColorAt(1, colour.darker(120));
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    p.setPen(Qt::white);
    p.setFont(font(20, true));
    p.drawText(QRect(0, 0, 32, 31), Qt::AlignCenter, glyph);
    p.end();
    save(image, QString::fromLatin1(name));
}

// ---- wait window: background and the frames of its progress animation ----
QImage waitBackground()
{
    // Returned, not saved: main saves it and then hands it to waitFrames, which cuts its frames
    // from the same pixels.
    QImage image = canvas(238, 136);
    QPainter p(&image);
    background(p, image.rect());
    drawMark(p, QRectF(107, 12, 24, 24));
    return image;
}

void waitFrames(const QImage &back, const QString &frameFolder)
{
    const int frames = 12, dots = 5;
    // Each frame is a copy of the background under this 120 × 14 slot, so the dots are drawn on
    // the very pixels they will cover.
    const QRect slot(59, 48, 120, 14);
    for (int f = 0; f < frames; ++f) {
        QImage image = back.copy(slot);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // head moves from -1 at frame 0 to about 5.42 at frame 11. At frame 6, head is 2.5: dot 2
        // (distance 0.5) gets light 0.8, dot 1 gets 0.4 and dot 0 (distance 2.5) gets 0. Dots
        // ahead of head have a negative distance and stay dim.
        const qreal head = f * (dots + 2.0) / frames - 1.0;
        for (int d = 0; d < dots; ++d) {
            const qreal distance = head - d;
            qreal light = distance >= 0 && distance < 2.5 ? 1.0 - distance / 2.5 : 0.0;
            QColor c = kAccent;
            // Light 0 gives alpha 0.25 and radius 3, and light 1 gives alpha 1 and radius 4.5.
            c.setAlphaF(0.25 + 0.75 * light);
            p.setBrush(c);
            const qreal radius = 3.0 + 1.5 * light;
            // Centres lie at x = 20, 40 … 100 and y = 7. The largest radius, 4.5, fits the slot's
            // 14-pixel height.
            p.drawEllipse(QPointF(20 + d * 20, 7), radius, radius);
        }
        p.end();
        // Names are zero-padded (frame00 … frame11) so they sort in playing order.
        image.save(QString("%1/frame%2.png").arg(frameFolder).arg(f, 2, 10, QChar('0')));
    }
}

// ---- about box: 394 x 199 ----
void aboutBackground()
{
    // The background is drawn with the mark on the left, and the name and "Client" beside it,
    // above an amber rule.
    QImage image = canvas(394, 199);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    background(p, image.rect());
    drawMark(p, QRectF(24, 26, 64, 64));
    p.setPen(kLight);
    p.setFont(font(26, true));
    p.drawText(QRect(104, 30, 280, 34), Qt::AlignLeft | Qt::AlignVCenter, "Quorvane");
    p.setPen(QColor(180, 188, 192));
    p.setFont(font(14));
    p.drawText(QRect(106, 64, 280, 22), Qt::AlignLeft | Qt::AlignVCenter, "Client");
    p.setPen(QPen(kAmber, 2));
    p.drawLine(QPointF(24, 102.5), QPointF(370, 102.5));
    p.end();
    save(image, "about_background");
}

// ---- main actions window: background and button pictures ----
void mainActions()
{
    // Draws the window background, then four 40 × 40 button pictures, each with its own painter.
    QImage image = canvas(285, 138);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    background(p, image.rect());
    drawMark(p, QRectF(10, 9, 26, 26));
    p.setPen(QPen(QColor(61, 155, 196, 120), 1));
    p.drawLine(QPointF(10, 42.5), QPointF(275, 42.5));
    p.end();
    save(image, "mainactions_background");

    const auto page = [](QPainter &q, const QRectF &r) {
        q.setPen(QPen(QColor(150, 170, 180), 1));
        q.setBrush(QColor(246, 248, 249));
        q.drawRoundedRect(r, 2, 2);
        QPen l(QColor(150, 170, 180), 1.6);
        l.setCapStyle(Qt::RoundCap);
        q.setPen(l);
        for (int i = 0; i < 4; ++i) {
            const qreal y = r.top() + 7 + i * 5;
            q.drawLine(QPointF(r.left() + 5, y), QPointF(r.right() - (i == 3 ? 10 : 5), y));
        }
    };
    // A circle of radius 9 with a dark rim. Centred at (29, 29), it overlaps the lower right
    // corner of the page drawn at (7.5, 3.5, 22, 29).
    const auto badge = [](QPainter &q, const QPointF &c, const QColor &colour) {
        q.setPen(QPen(QColor(36, 40, 42), 1.5));
        q.setBrush(colour);
        q.drawEllipse(c, 9, 9);
    };

    { // new fax: a page with a plus badge
        QImage b = canvas(40, 40);
        QPainter q(&b);
        q.setRenderHint(QPainter::Antialiasing);
        page(q, QRectF(7.5, 3.5, 22, 29));
        badge(q, QPointF(29, 29), kAmber);
        QPen w(Qt::white, 2.2);
        w.setCapStyle(Qt::RoundCap);
        q.setPen(w);
        // Both plus strokes span 4.5 either side of the badge centre, inside its radius of 9.
        q.drawLine(QPointF(29, 24.5), QPointF(29, 33.5));
        q.drawLine(QPointF(24.5, 29), QPointF(33.5, 29));
        q.end();
        save(b, "mainactions_newfax");
    }
    { // journal: a bound book with lines
        QImage b = canvas(40, 40);
        QPainter q(&b);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(QPen(kAccentDark.darker(130), 1));
        q.setBrush(kAccent);
        q.drawRoundedRect(QRectF(6.5, 4.5, 26, 31), 3, 3);
        q.setBrush(QColor(246, 248, 249));
        q.setPen(Qt::NoPen);
        q.drawRect(QRectF(12, 8, 17, 24));
        q.setBrush(kAccentDark);
        q.drawRect(QRectF(6.5, 4.5, 4, 31));
        QPen l(QColor(150, 170, 180), 1.6);
        l.setCapStyle(Qt::RoundCap);
        q.setPen(l);
        for (int i = 0; i < 4; ++i)
            q.drawLine(QPointF(15, 13 + i * 5), QPointF(26, 13 + i * 5));
        q.end();
        save(b, "mainactions_journal");
    }
    { // pending: a page with a clock badge
        QImage b = canvas(40, 40);
        QPainter q(&b);
        q.setRenderHint(QPainter::Antialiasing);
        page(q, QRectF(7.5, 3.5, 22, 29));
        badge(q, QPointF(29, 29), kAccent);
        QPen w(Qt::white, 1.8);
        w.setCapStyle(Qt::RoundCap);
        q.setPen(w);
        // The clock hands start at the badge centre: one goes 5.5 up and one goes to the lower
        // right.
        q.drawLine(QPointF(29, 29), QPointF(29, 23.5));
        q.drawLine(QPointF(29, 29), QPointF(33, 31));
        q.end();
        save(b, "mainactions_pending");
    }
    { // pressed: an accent glow drawn over the picture
        // Only the overlay is drawn, and the rest stays transparent so the picture below shows
        // through.
        QImage b = canvas(40, 40);
        QPainter q(&b);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(QPen(QColor(232, 163, 61, 220), 2));
        q.setBrush(QColor(232, 163, 61, 40));
        q.drawRoundedRect(QRectF(1, 1, 38, 38), 6, 6);
        q.end();
        save(b, "mainactions_down");
    }
}

// ---- splash: 572 x 366 ----
void splash()
{
    QImage image = canvas(572, 366);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    background(p, image.rect());
    QPen wave(QColor(61, 155, 196, 60), 2);
    p.setPen(wave);
    for (int i = 0; i < 5; ++i) {
        QPainterPath path;
        path.moveTo(0, 250 + i * 14);
        // Each of the five waves is a polyline with a point every 8 pixels up to x = 572,
        // amplitude 10. Each wave starts 14 lower and is phase-shifted by 40. For wave 0, x = 0
        // gives y = 250.
        for (int x = 0; x <= 572; x += 8)
            path.lineTo(x, 250 + i * 14 + 10 * std::sin((x + i * 40) / 70.0));
        p.drawPath(path);
    }
    drawMark(p, QRectF(48, 70, 120, 120));
    p.setPen(kLight);
    p.setFont(font(46, true));
    p.drawText(QRect(196, 78, 360, 60), Qt::AlignLeft | Qt::AlignVCenter, "Quorvane");
    p.setPen(QColor(180, 188, 192));
    p.setFont(font(24));
    p.drawText(QRect(199, 138, 360, 36), Qt::AlignLeft | Qt::AlignVCenter, "Client");
    p.setPen(QPen(kAmber, 3));
    p.drawLine(QPointF(200, 186), QPointF(300, 186));
    p.end();
    save(image, "splash_background");
}

// The program's own icon (windows, tray): the mark alone, large enough for every size.
void programIcon()
{
    // The mark fills 240 of the 256 pixels, leaving an 8-pixel margin. draw-icons scales this
    // picture down to the theme sizes.
    QImage image = canvas(256, 256);
    QPainter p(&image);
    drawMark(p, QRectF(8, 8, 240, 240));
    p.end();
    save(image, "program_icon");
}

// The Writer add-in's commands (menu and tool bar): 16 and 32 pixels, drawn on a 32-unit grid.
// Send as fax: a page with an arrow leaving it; mass fax: three stacked pages with the arrow.
void addinIcon(const char *name, int size, bool mass)
{
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The 32-unit grid maps onto size. At 16, one unit is half a pixel, and pen widths shrink with
    // it.
    p.scale(size / 32.0, size / 32.0);
    const auto page = [&p](const QRectF &r, bool lines) {
        p.setPen(QPen(kDark, 1.4));
        p.setBrush(QColor(246, 248, 249));
        p.drawRoundedRect(r, 1.5, 1.5);
        if (!lines)
            return;
        QPen l(kAccentDark, 1.8);
        l.setCapStyle(Qt::RoundCap);
        p.setPen(l);
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(r.left() + 3.5, r.top() + 5 + i * 4.5), QPointF(r.right() - 3.5, r.top() + 5 + i * 4.5));
    };
    if (mass) {
        // Pages step 4 left and 3 down and are drawn back to front, so only the front page, which
        // carries the lines, is fully seen.
        page(QRectF(9.5, 1.5, 17, 21), false);
        page(QRectF(5.5, 4.5, 17, 21), false);
        page(QRectF(1.5, 7.5, 17, 21), true);
    } else {
        page(QRectF(2.5, 2.5, 19, 25), true);
    }
    // The arrow of sending, in the second accent.
    QPainterPath arrow;
    // The shaft runs from x 14 to 23 between y 19 and 25, and the head reaches x 31 at y 22. It
    // lies over the right part of the page.
    arrow.moveTo(14, 19);
    arrow.lineTo(23, 19);
    arrow.lineTo(23, 14.5);
    arrow.lineTo(31, 22);
    arrow.lineTo(23, 29.5);
    arrow.lineTo(23, 25);
    arrow.lineTo(14, 25);
    arrow.closeSubpath();
    p.setPen(QPen(kDeep, 1.2));
    p.setBrush(kAmber);
    p.drawPath(arrow);
    p.end();
    save(image, QString::fromLatin1(name));
}

void addinIcons()
{
    // Each command gets a 16-pixel picture and a 32-pixel one with the suffix 32.
    addinIcon("sendasfaxico", 16, false);
    addinIcon("sendasfaxico32", 32, false);
    addinIcon("sendmassfaxico", 16, true);
    addinIcon("sendmassfaxico32", 32, true);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Further arguments are ignored. The images folder is created below, while the frames folder
    // of argv[2] is used as given.
    if (argc < 3) {
        std::fprintf(stderr, "usage: draw-images IMAGES_FOLDER FRAMES_FOLDER\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    // Writes six pictures: each caption button plain and with the suffix _focused.
    for (bool focused : {false, true}) {
        captionButton("formcaptionbtn_close", 0, focused);
        captionButton("formcaptionbtn_expand", 1, focused);
        captionButton("formcaptionbtn_collapse", 2, focused);
    }
    messageIcon("msgbox_question", kAccent, "?");
    messageIcon("msgbox_notice", kAmber, "!");
    // Saved before waitFrames, which cuts its frames from this same image.
    const QImage wait = waitBackground();
    save(wait, "wait_background");
    waitFrames(wait, QString::fromLocal8Bit(argv[2]));
    aboutBackground();
    mainActions();
    splash();
    programIcon();
    addinIcons();
    return 0;
}
