/*
 * Draws and drives a self-painted window frame by filtering the host's events. Paint events draw
 * the bar, icon, shortened caption and buttons. Mouse moves update button highlights or drag the
 * window, and presses act on a button, start a system resize or begin a caption drag that the
 * release ends. Geometry is rebuilt from the host's current size and flags on each call, not
 * cached. The flag setters repaint and count repaint requests, and SetCanResize also resets the
 * contents margins.
 */
#include "commons_clients/forms/FormChrome.h"

#include "commons_clients/forms/FormImages.h"
#include "commons_clients/forms/FormStyle.h"
#include "commons_clients/forms/WorkAreaSnap.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

// Images rather than pixmaps, so the cache may outlive the application object.
const QImage &ButtonPicture(const QString &name)
{
    // A null image for a missing picture is cached too, so each missing name is looked up and
    // warned about only once.
    static QHash<QString, QImage> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, TFormImages::Load(name));
    return *it;
}

} // namespace

TFormChrome::TFormChrome(QWidget *host) : QObject(host), m_host(host)
{
    host->setWindowFlag(Qt::FramelessWindowHint, true);
    host->setMouseTracking(true);
    // The filter sees the host's paint, mouse and title events before the host does.
    host->installEventFilter(this);
    // The margins reserve the border and caption bar, so child layouts sit inside the frame.
    ApplyMargins();
}

// A destroyed host gives an empty size.
TCaptionGeometry TFormChrome::Geometry() const { return TCaptionGeometry(m_host ? m_host->size() : QSize(), m_flags); }

QRect TFormChrome::WorkArea() const { return m_workArea ? m_workArea() : PrimaryWorkArea(); }

void TFormChrome::SetFlag(bool &flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    // The request is counted even without a host.
    ++m_frameRepaintRequests;
    if (m_host)
        m_host->update();
}

void TFormChrome::SetShowCloseButton(bool value) { SetFlag(m_flags.showClose, value); }
void TFormChrome::SetShowExpandButton(bool value) { SetFlag(m_flags.showExpand, value); }
void TFormChrome::SetShowCollapseButton(bool value) { SetFlag(m_flags.showCollapse, value); }
void TFormChrome::SetShowCaption(bool value) { SetFlag(m_showCaption, value); }

void TFormChrome::SetCanResize(bool value)
{
    SetFlag(m_flags.canResize, value);
    // Called even when the value is unchanged. canResize switches the border from 3 to 4, which
    // turns the caption height from 25 to 26 and changes all four margins.
    ApplyMargins();
}

void TFormChrome::ApplyMargins()
{
    if (m_host)
        m_host->setContentsMargins(Geometry().FrameMargins());
}

bool TFormChrome::IsButtonFocused(TCaptionHit button) const
{
    switch (button) {
    case chCloseButton:
        return m_closeFocused;
    case chExpandButton:
        return m_expandFocused;
    case chCollapseButton:
        return m_collapseFocused;
    default:
        return false;
    }
}

void TFormChrome::ToggleMaximised()
{
    if (!m_host)
        return;
    // Restoring goes back to the geometry saved before maximising, so toggling twice returns the
    // window where it was.
    if (m_maximised) {
        m_maximised = false;
        m_host->setGeometry(m_normalGeometry);
    } else {
        m_normalGeometry = m_host->geometry();
        m_maximised = true;
        // The work area, not the screen, so the task bar stays free.
        m_host->setGeometry(WorkArea());
    }
}

void TFormChrome::Minimise()
{
    if (m_host)
        m_host->showMinimized();
}

void TFormChrome::PaintButton(QPainter &painter, const QRect &rect, const char *name, bool focused) const
{
    // The bar colour under the picture clears the other variant. A missing picture leaves only the
    // bar colour.
    painter.fillRect(rect, TFormStyle::BarColor());
    QString picture = QString::fromLatin1(name);
    // The highlighted variant has the same name plus "_focused", for example
    // formcaptionbtn_close_focused.
    if (focused)
        picture += QStringLiteral("_focused");
    const QImage &image = ButtonPicture(picture);
    if (!image.isNull())
        painter.drawImage(rect.topLeft(), image);
}

void TFormChrome::PaintFrame(QPainter &painter) const
{
    const TCaptionGeometry g = Geometry();
    const QColor bar = TFormStyle::BarColor();
    painter.fillRect(g.TopBar(), bar);
    painter.fillRect(g.LeftEdge(), bar);
    painter.fillRect(g.RightEdge(), bar);
    painter.fillRect(g.BottomEdge(), bar);

    // iconWidth stays 0 without an icon, so the caption text moves left by the icon's place.
    int iconWidth = 0;
    const QIcon icon = m_host->windowIcon();
    if (!icon.isNull()) {
        // Drawn at 16×16: with a border of 3 and a caption height of 25, the icon sits at (9, 4).
        const QPixmap pixmap = icon.pixmap(QSize(16, 16));
        if (!pixmap.isNull()) {
            iconWidth = 16;
            painter.drawPixmap(g.IconPosition(QSize(16, 16)), pixmap);
        }
    }
    const QString caption = m_host->windowTitle();
    if (m_showCaption && !caption.isEmpty()) {
        painter.setFont(TFormStyle::CaptionFont());
        painter.setPen(TFormStyle::CaptionTextColor());
        const int left = g.CaptionTextLeft(iconWidth);
        // The text ends one button gap before the collapse button's rectangle, even when that
        // button is hidden. For a width of 300 with an icon, the text runs from 29 to 234. qMax
        // keeps a narrow window from getting a negative width.
        const int right = g.CollapseButton().left() - TCaptionGeometry::kButtonGap;
        const QRect textRect(left, 0, qMax(0, right - left), g.CaptionHeight());
        const QString shown = painter.fontMetrics().elidedText(caption, Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    if (m_flags.showClose)
        PaintButton(painter, g.CloseButton(), "formcaptionbtn_close", m_closeFocused);
    if (m_flags.showExpand)
        PaintButton(painter, g.ExpandButton(), "formcaptionbtn_expand", m_expandFocused);
    if (m_flags.showCollapse)
        PaintButton(painter, g.CollapseButton(), "formcaptionbtn_collapse", m_collapseFocused);
}

void TFormChrome::UpdateHover(QPoint position)
{
    const TCaptionGeometry g = Geometry();
    const TCaptionHit hit = g.HitTest(position);
    // Only a button whose highlight changed is repainted, and only its own rectangle.
    const auto update = [&](bool &flag, TCaptionHit button, const QRect &rect) {
        const bool now = hit == button;
        if (flag != now) {
            flag = now;
            m_host->update(rect);
        }
    };
    // A hidden button never hits, because HitTest checks the flags, so its highlight is cleared.
    update(m_closeFocused, chCloseButton, g.CloseButton());
    update(m_expandFocused, chExpandButton, g.ExpandButton());
    update(m_collapseFocused, chCollapseButton, g.CollapseButton());
}

bool TFormChrome::PressAt(QPoint position, QPoint globalPosition)
{
    const TCaptionGeometry g = Geometry();
    // Buttons are tested first, so a press on a button never starts a resize or a drag.
    switch (g.HitTest(position)) {
    case chCloseButton:
        m_host->close();
        return true;
    case chExpandButton:
        ToggleMaximised();
        return true;
    case chCollapseButton:
        Minimise();
        return true;
    default:
        break;
    }
    // Resizing needs the flag, a window that is not maximised, and a native window. A corner sets
    // two edges, so x and y both under the border give a top-left resize.
    if (m_flags.canResize && !m_maximised && m_host->windowHandle()) {
        Qt::Edges edges;
        const int b = g.BorderWidth();
        if (position.x() < b)
            edges |= Qt::LeftEdge;
        if (position.x() >= m_host->width() - b)
            edges |= Qt::RightEdge;
        if (position.y() < b)
            edges |= Qt::TopEdge;
        if (position.y() >= m_host->height() - b)
            edges |= Qt::BottomEdge;
        // When the platform refuses the system resize, the press falls through to the caption drag
        // test.
        if (edges && m_host->windowHandle()->startSystemResize(edges))
            return true;
    }
    if (position.y() < g.CaptionHeight() && !m_maximised) {
        m_dragging = true;
        // The pointer's offset from the window's top-left is kept during the drag, so the window
        // does not jump under the pointer.
        m_dragOffset = globalPosition - m_host->pos();
        return true;
    }
    return false;
}

bool TFormChrome::eventFilter(QObject *watched, QEvent *event)
{
    // Events of other objects pass through untouched.
    if (watched != m_host)
        return false;
    switch (event->type()) {
    case QEvent::Paint: {
        // The painter ends with this block, before the host paints, since the event is not
        // consumed.
        QPainter painter(m_host);
        PaintFrame(painter);
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_dragging) {
            // The new place keeps the host's size and the saved offset, and SnapToWorkArea may
            // adjust it to the edges of the work area.
            const QRect target(mouse->globalPosition().toPoint() - m_dragOffset, m_host->size());
            m_host->move(SnapToWorkArea(target, WorkArea()));
            return true;
        }
        UpdateHover(mouse->position().toPoint());
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only the left button acts, and presses that fall on nothing still reach the host.
        if (mouse->button() == Qt::LeftButton &&
            PressAt(mouse->position().toPoint(), mouse->globalPosition().toPoint()))
            return true;
        break;
    }
    case QEvent::MouseButtonRelease:
        // A release ends a drag and is consumed; otherwise it reaches the host.
        if (m_dragging) {
            m_dragging = false;
            return true;
        }
        break;
    case QEvent::Leave:
        // A point outside every button clears all highlights when the mouse leaves.
        UpdateHover(QPoint(-1, -1));
        break;
    case QEvent::WindowTitleChange:
        // the caption is painted by the frame: a new title (a language switch) shows at once
        ++m_frameRepaintRequests;
        m_host->update(Geometry().TopBar());
        break;
    default:
        break;
    }
    return false;
}
