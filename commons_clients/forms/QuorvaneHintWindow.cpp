/*
 * Replaces the standard tool tip for the whole application. An event filter on the application
 * turns each ToolTip event into ShowHint on one shared hint window, and hides that window on
 * leave, click, key or wheel. The window sizes itself to the word-wrapped text, keeps inside the
 * screen, paints its own dark background and hides itself after ten seconds. Instance creates the
 * window lazily and creates a new one if the old one was destroyed.
 */
#include "commons_clients/forms/QuorvaneHintWindow.h"

#include "commons_clients/forms/FormStyle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int kTextOffset = 2;
constexpr int kMaxWidth = 400;
constexpr int kHideAfterMs = 10000;
// SizeFor measures with the same wrapping that paintEvent draws with, so the measured box fits the
// drawn text.
constexpr int kFlags = Qt::TextWordWrap;

// Takes the tool-tip requests of the whole application and answers them with the hint window.
class THintFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip: {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (!widget)
                return false;
            auto *help = static_cast<QHelpEvent *>(event);
            const QString text = widget->toolTip();
            if (text.isEmpty())
                TQuorvaneHintWindow::Instance()->HideHint();
            else
                TQuorvaneHintWindow::Instance()->ShowHint(text, help->globalPos(), widget);
            // Returning true consumes the event, so Qt never shows its own tool tip, even when the
            // text is empty.
            return true;
        }
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            if (watched->isWidgetType() && TQuorvaneHintWindow::Instance()->isVisible())
                TQuorvaneHintWindow::Instance()->HideHint();
            // These events pass on unchanged; the filter only hides the hint along the way.
            return false;
        default:
            return false;
        }
    }
};

} // namespace

TQuorvaneHintWindow::TQuorvaneHintWindow(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint), m_hideTimer(new QTimer(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(TFormStyle::FormFont());
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &TQuorvaneHintWindow::HideHint);
}

TQuorvaneHintWindow *TQuorvaneHintWindow::Instance()
{
    // The QPointer clears itself when the window is deleted, so the next call builds a new one.
    static QPointer<TQuorvaneHintWindow> instance;
    if (!instance)
        instance = new TQuorvaneHintWindow();
    return instance;
}

void TQuorvaneHintWindow::Install()
{
    static QPointer<QObject> filter;
    // Works once per process and needs a QApplication. Without one it does nothing, and a later
    // call can still install the filter.
    if (filter || !qApp)
        return;
    filter = new THintFilter(qApp);
    qApp->installEventFilter(filter);
}

QSize TQuorvaneHintWindow::SizeFor(const QString &text, int maxWidth)
{
    const QFontMetrics metrics(TFormStyle::FormFont());
    // The 10000-pixel height leaves room for any amount of wrapped text. The offsets on both sides
    // plus 2 extra pixels of width give the margin; e.g. text of 100x14 gives a hint of 106x18.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, maxWidth, 10000), kFlags, text);
    return QSize(bounds.width() + 2 * kTextOffset + 2, bounds.height() + 2 * kTextOffset);
}

void TQuorvaneHintWindow::ShowHint(const QString &text, QPoint globalPosition, const QWidget *source)
{
    m_text = text;
    setLayoutDirection(source ? source->layoutDirection() : Qt::LeftToRight);
    // The hint starts 20 pixels below the pointer.
    QRect area(globalPosition + QPoint(0, 20), SizeFor(text, kMaxWidth));
    if (const QScreen *screen = QGuiApplication::screenAt(globalPosition)) {
        const QRect available = screen->availableGeometry();
        if (area.right() > available.right())
            area.moveRight(available.right());
        // When the hint would run past the bottom of the screen, it moves above the pointer, with
        // its bottom edge 4 pixels above it.
        if (area.bottom() > available.bottom())
            area.moveBottom(globalPosition.y() - 4);
    }
    setGeometry(area);
    show();
    update();
    // Each show restarts the ten-second single-shot timer, whose time-out calls HideHint.
    m_hideTimer->start(kHideAfterMs);
}

void TQuorvaneHintWindow::HideHint()
{
    m_hideTimer->stop();
    hide();
}

void TQuorvaneHintWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), TFormStyle::HintColor());
    painter.setPen(TFormStyle::HintTextColor());
    painter.setFont(TFormStyle::FormFont());
    // Moving the whole rect gives the 2-pixel gap on the left and top; the room on the right and
    // bottom comes from SizeFor.
    const QRect textRect = rect().translated(kTextOffset, kTextOffset);
    // Alignment follows the direction copied from the source widget in ShowHint.
    const int align = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(textRect, kFlags | align, m_text);
}
