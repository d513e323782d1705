/*
 * Implements a flat picture button drawn with the style's push-button bevel. It keeps its own
 * state machine (up, down, disabled, exclusive) beside QAbstractButton's. A normal image with a
 * greyed twin, a second image laid over while pressed, and optional text are placed by
 * TFaxBitBtnLayout::Compute. Buttons under one parent that share a nonzero group index act like
 * radio buttons: SetDown tells the siblings, which release themselves. Mouse handling tracks a
 * drag so the pressed look follows the pointer in and out, and the base class still emits clicked
 * on release.
 */
#include "client/gui/widgets/FaxBitBtn.h"

#include "client/gui/widgets/FaxControlsUtils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

TFaxBitBtn::TFaxBitBtn(QWidget *parent) : QAbstractButton(parent)
{
    // The hover attribute delivers enter and leave events for the hover look. Strong focus lets
    // both Tab and a click focus the button.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

void TFaxBitBtn::SetPNGImage1(const QImage &image)
{
    m_image1 = image;
    // The greyed twin is made once per image rather than at each paint. A null image gets a null
    // twin.
    m_disabledImage1 = image.isNull() ? QImage() : MakeDisabledImage(image);
    update();
}

void TFaxBitBtn::SetPNGImage2(const QImage &image)
{
    m_image2 = image;
    update();
}

void TFaxBitBtn::SetPNGImage1Left(int value)
{
    m_image1Left = value;
    update();
}

void TFaxBitBtn::SetPNGImage2Left(int value)
{
    m_image2Left = value;
    update();
}

void TFaxBitBtn::SetTextLeft(int value)
{
    if (value != m_textLeft) {
        m_textLeft = value;
        update();
    }
}

void TFaxBitBtn::SetTextTop(int value)
{
    if (value != m_textTop) {
        m_textTop = value;
        update();
    }
}

void TFaxBitBtn::SetShowText(bool value)
{
    if (value != m_showText) {
        m_showText = value;
        update();
    }
}

void TFaxBitBtn::SetShowFocus(bool value)
{
    m_showFocus = value;
    update();
}

void TFaxBitBtn::SetLayout(TButtonLayout value)
{
    m_layout = value;
    update();
}

void TFaxBitBtn::SetMargin(int value)
{
    m_margin = value;
    update();
}

void TFaxBitBtn::SetSpacing(int value)
{
    m_spacing = value;
    update();
}

void TFaxBitBtn::SetWordWrap(bool value)
{
    m_wordWrap = value;
    update();
}

// A new group index is announced at once. Siblings in that group take this button's AllowAllUp and
// release themselves if this one is down.
void TFaxBitBtn::SetGroupIndex(int value)
{
    if (value != m_groupIndex) {
        m_groupIndex = value;
        TellGroup();
    }
}

void TFaxBitBtn::SetAllowAllUp(bool value)
{
    if (value != m_allowAllUp) {
        m_allowAllUp = value;
        TellGroup();
    }
}

// A button outside any group (index 0) can never stay down. A down button can only be released
// when AllowAllUp is set. Example: A and B in group 1 without AllowAllUp, with A down. Clicking A
// is refused at the next check, so A stays down. Clicking B puts B down, and TellGroup releases A.
void TFaxBitBtn::SetDown(bool value)
{
    if (m_groupIndex == 0)
        value = false;
    if (value == m_down)
        return;
    if (m_down && !m_allowAllUp)
        return;
    m_down = value;
    if (value) {
        // Only a change from up needs a repaint here; the siblings are then told to release.
        if (m_state == bsUp)
            update();
        m_state = bsExclusive;
        TellGroup();
    } else {
        m_state = bsUp;
        repaint();
    }
}

void TFaxBitBtn::TellGroup()
{
    if (m_groupIndex == 0 || !parentWidget())
        return;
    // Only direct children of the same parent form a group. A button with the same index in
    // another container is not part of it.
    const auto siblings = parentWidget()->findChildren<TFaxBitBtn *>(Qt::FindDirectChildrenOnly);
    for (TFaxBitBtn *sibling : siblings)
        sibling->ButtonPressed(m_groupIndex, this);
}

void TFaxBitBtn::ButtonPressed(int groupIndex, TFaxBitBtn *sender)
{
    if (groupIndex != m_groupIndex || sender == this)
        return;
    // A sibling is released only when the sender is down. AllowAllUp is copied so the whole group
    // shares the sender's setting.
    if (sender->m_down && m_down) {
        m_down = false;
        m_state = bsUp;
        update();
    }
    m_allowAllUp = sender->m_allowAllUp;
}

void TFaxBitBtn::SetButtonStyle(bool isDefault)
{
    // The focus flag is kept under this name. A focused button is drawn as the default button.
    if (isDefault != m_isFocused) {
        m_isFocused = isDefault;
        update();
    }
}

bool TFaxBitBtn::IsInside(QPoint p) const
{
    // The bottom row at y = height counts as inside, the column at x = width does not.
    return p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() <= height();
}

void TFaxBitBtn::mousePressEvent(QMouseEvent *event)
{
    // The base class handles the press first so its own pressed state and signals run. Right
    // clicks and disabled buttons start no tracking. A button that is already down keeps its
    // exclusive look.
    QAbstractButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    if (!m_down) {
        m_state = bsDown;
        update();
    }
    m_dragging = true;
}

void TFaxBitBtn::mouseMoveEvent(QMouseEvent *event)
{
    QAbstractButton::mouseMoveEvent(event);
    if (!m_dragging)
        return;
    // While dragging, the look follows the pointer: down when inside and up when outside. A
    // held-down group button stays exclusive either way.
    TButtonState state = m_down ? bsExclusive : bsUp;
    if (IsInside(event->position().toPoint()))
        state = m_down ? bsExclusive : bsDown;
    if (state != m_state) {
        m_state = state;
        update();
    }
}

void TFaxBitBtn::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left release that ends a tracked drag changes this button's state.
    const bool wasDragging = m_dragging && event->button() == Qt::LeftButton;
    if (wasDragging) {
        m_dragging = false;
        const bool inside = IsInside(event->position().toPoint());
        // An ungrouped button always returns to up and drops its hover look. It repaints only when
        // released inside.
        if (m_groupIndex == 0) {
            m_state = bsUp;
            m_mouseInControl = false;
            if (inside)
                update();
        } else if (inside) {
            // Inside a group, the release toggles through SetDown, so its group and AllowAllUp
            // rules apply.
            SetDown(!m_down);
            if (m_down)
                repaint();
        } else {
            // A release outside toggles nothing; a down button gets its exclusive look back.
            if (m_down)
                m_state = bsExclusive;
            repaint();
        }
    }
    // The click itself (clicked signal, actions) runs as for any button.
    QAbstractButton::mouseReleaseEvent(event);
}

void TFaxBitBtn::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (!m_mouseInControl) {
        m_mouseInControl = true;
        update();
    }
}

void TFaxBitBtn::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (m_mouseInControl) {
        m_mouseInControl = false;
        update();
    }
}

void TFaxBitBtn::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    SetButtonStyle(true);
}

void TFaxBitBtn::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    SetButtonStyle(false);
}

void TFaxBitBtn::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Enabling or disabling only asks for a repaint; paintEvent then moves the state to or from
    // disabled.
    if (event->type() == QEvent::EnabledChange)
        update();
}

int TFaxBitBtn::TextFlags() const
{
    // TextShowMnemonic draws an '&' in the text as an underline under the next letter.
    int flags = Qt::TextShowMnemonic | Qt::AlignHCenter | Qt::AlignVCenter;
    if (m_wordWrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

QSize TFaxBitBtn::TextSize(int width) const
{
    if (text().isEmpty())
        return QSize(0, 0);
    // Text is measured at the given width, so wrapped text reports its wrapped height. Empty text
    // reserves no room.
    return fontMetrics().boundingRect(QRect(0, 0, qMax(0, width), 0), TextFlags(), text()).size();
}

TFaxBitBtnLayout TFaxBitBtn::ContentLayout(const QRect &content) const
{
    TFaxBitBtnLayout::TInput in;
    in.content = content;
    in.image1 = m_image1.size();
    in.image2 = m_image2.size();
    in.text = TextSize(content.width());
    in.layout = m_layout;
    in.margin = m_margin;
    in.spacing = m_spacing;
    // Compute receives the layout direction together with every offset it needs.
    in.rightToLeft = layoutDirection() == Qt::RightToLeft;
    in.image1Left = m_image1Left;
    in.image2Left = m_image2Left;
    in.textLeft = m_textLeft;
    in.textTop = m_textTop;
    if (m_image1.isNull())
        in.image1 = QSize(0, 0);
    if (m_image2.isNull())
        in.image2 = QSize(0, 0);
    return TFaxBitBtnLayout::Compute(in);
}

void TFaxBitBtn::DrawContent(QPainter &painter, const QRect &content)
{
    const TFaxBitBtnLayout layout = ContentLayout(content);
    if (!m_image1.isNull())
        painter.drawImage(layout.image1, m_state == bsDisabled ? m_disabledImage1 : m_image1);
    if (!m_image2.isNull() && (m_state == bsDown || m_state == bsExclusive))
        painter.drawImage(layout.image2, m_image2);
    if (!m_showText || text().isEmpty())
        return;
    painter.setFont(font());
    painter.setBrush(Qt::NoBrush);
    // Disabled text is drawn twice: light, offset by 1,1, then dark on top, for an engraved look.
    if (m_state == bsDisabled) {
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(layout.text.translated(1, 1), TextFlags(), text());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawText(layout.text, TextFlags(), text());
    } else {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(layout.text, TextFlags(), text());
    }
}

QRect TFaxBitBtn::ContentRect() const
{
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = rect();
    // This is the same content area paintEvent asks for, but taken from an unmodified option.
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

void TFaxBitBtn::paintEvent(QPaintEvent *)
{
    // The disabled state is resolved while painting. Disabling also stops any drag. Re-enabling
    // restores exclusive for a down group button and up for any other.
    if (isEnabled()) {
        if (m_state == bsDisabled)
            m_state = (m_down && m_groupIndex != 0) ? bsExclusive : bsUp;
    } else {
        m_state = bsDisabled;
        m_dragging = false;
    }

    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = rect();
    // The states the style would take from the widget are cleared. The bevel then follows m_state
    // rather than QAbstractButton's own down flag.
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_Raised | QStyle::State_On);
    if (m_state == bsDown || m_state == bsExclusive)
        option.state |= QStyle::State_Sunken;
    else
        option.state |= QStyle::State_Raised;
    if (m_mouseInControl && isEnabled())
        option.state |= QStyle::State_MouseOver;
    if (m_isFocused)
        option.features |= QStyleOptionButton::DefaultButton;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
    const QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    DrawContent(painter, content);
    // A focus frame needs ShowFocus, the focus flag and real keyboard focus.
    if (m_showFocus && m_isFocused && hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = content;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

QSize TFaxBitBtn::sizeHint() const
{
    // Text is measured at 200 px, and 16 px is added on each axis, with a minimum of 75x25.
    // Example: a 24x24 image and no text give 40x40, which becomes 75x40.
    const QSize text = TextSize(200);
    const int w = qMax(m_image1.width(), text.width()) + 16;
    const int h = m_image1.height() + text.height() + 16;
    return QSize(qMax(75, w), qMax(25, h));
}
