/*
 * Computes the frame and caption button rectangles once, in the constructor, from the form size
 * and flags. The edge, icon and text getters work from the stored size, border and caption height.
 * HitTest checks the stored button rectangles against the flags for shown buttons.
 */
#include "commons_clients/forms/CaptionGeometry.h"

TCaptionGeometry::TCaptionGeometry(QSize formSize, TFlags flags)
    : m_size(formSize), m_flags(flags), m_border(flags.canResize ? kSizingBorder : kFixedBorder),
      m_captionHeight(m_border + kSystemCaptionHeight)
{
    // A fixed border of 3 gives a caption height of 25, so the buttons start at (25 - 15) / 2 = 5.
    const int top = (m_captionHeight - kButtonSize) / 2;
    // For a width of 300 and a border of 3, the close button starts at 276 and the expand button
    // at 257. The collapse button starts at 238, or at 257 when the expand button is hidden.
    const int closeLeft = m_size.width() - m_border - kButtonSize - kButtonEdgeGap;
    const int expandLeft = closeLeft - kButtonSize - kButtonGap;
    const int collapseLeft = (flags.showExpand ? expandLeft : closeLeft) - kButtonSize - kButtonGap;
    m_close = QRect(closeLeft, top, kButtonSize, kButtonSize);
    m_expand = QRect(expandLeft, top, kButtonSize, kButtonSize);
    m_collapse = QRect(collapseLeft, top, kButtonSize, kButtonSize);
}

QRect TCaptionGeometry::TopBar() const { return QRect(0, 0, m_size.width(), m_captionHeight); }
QRect TCaptionGeometry::LeftEdge() const { return QRect(0, 0, m_border, m_size.height()); }
QRect TCaptionGeometry::RightEdge() const { return QRect(m_size.width() - m_border, 0, m_border, m_size.height()); }
QRect TCaptionGeometry::BottomEdge() const { return QRect(0, m_size.height() - m_border, m_size.width(), m_border); }

QPoint TCaptionGeometry::IconPosition(QSize iconSize) const
{
    return QPoint(m_border + kIconLeftGap, (m_captionHeight - iconSize.height()) / 2);
}

int TCaptionGeometry::CaptionTextLeft(int iconWidth) const
{
    return m_border + kIconLeftGap + iconWidth + kTextAfterIconGap;
}

TCaptionHit TCaptionGeometry::HitTest(QPoint p) const
{
    TCaptionHit hit = chNone;
    if (m_flags.showClose && m_close.contains(p))
        hit = chCloseButton;
    if (m_flags.showExpand && m_expand.contains(p))
        hit = chExpandButton;
    if (m_flags.showCollapse && m_collapse.contains(p))
        hit = chCollapseButton;
    return hit;
}
