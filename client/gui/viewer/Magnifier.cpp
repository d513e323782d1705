/*
 * Shows an enlarged live copy of the screen around the mouse pointer in a frameless tool window
 * that stays on top. Toggle places and shows the window and starts a 60 ms timer. Each tick grabs
 * a screen area 1/kFactor of the window's size, centred on the pointer, and paint stretches it
 * over the whole window. Hiding stops the timer, and resizing keeps the kWidth:kHeight ratio.
 */
#include "client/gui/viewer/Magnifier.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

TMagnifier::TMagnifier(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint), m_owner(owner)
{
    resize(kWidth, kHeight);
    // Showing the window does not take the focus away from the viewer it magnifies.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_timer.setInterval(60);
    connect(&m_timer, &QTimer::timeout, this, &TMagnifier::grab);
}

void TMagnifier::Toggle()
{
    if (isVisible()) {
        hide();
        return;
    }
    if (m_owner)
        move(m_owner->mapToGlobal(QPoint(m_owner->width() - width() - 16, 48)));
    show();
    m_timer.start();
    // Grabs at once, so the first paint has an image before the first tick.
    grab();
}

void TMagnifier::grab()
{
    const QPoint pointer = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // With 320x200 and kFactor 2 the source is 160x100. If the pointer is at (500,300) on a screen
    // whose top left is (0,0), the grab covers (420,250) to (580,350), and paint doubles it back
    // to 320x200.
    const QSize source(width() / kFactor, height() / kFactor);
    const QPoint local = pointer - screen->geometry().topLeft();
    // The magnifier itself is never in the grabbed area's middle, so it does not show itself.
    m_view = screen->grabWindow(0, local.x() - source.width() / 2, local.y() - source.height() / 2, source.width(),
                                source.height());
    update();
}

void TMagnifier::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_view.isNull())
        painter.drawPixmap(rect(), m_view);
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

void TMagnifier::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Width 400 gives a height of 400*200/320 = 250. The resize triggers this event once more, and
    // that time the height already matches.
    const int wanted = event->size().width() * kHeight / kWidth;
    if (event->size().height() != wanted)
        resize(event->size().width(), wanted);
}

void TMagnifier::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
