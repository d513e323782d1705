#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// Hit codes of the caption buttons of the program's own forms.
enum TCaptionHit { chNone = 0, chCloseButton = 42, chExpandButton = 43, chCollapseButton = 44 };

// Where the self-painted caption bar, border and caption buttons of a form lie, in window
// coordinates. The frame covers what the window system's frame would cover: a border of 3 pixels
// (the sizing frame when the form can be resized) and a caption bar of border + caption height.
class TCaptionGeometry
{
public:
    static constexpr int kFixedBorder = 3;
    static constexpr int kSizingBorder = 4;
    static constexpr int kSystemCaptionHeight = 22;
    static constexpr int kButtonSize = 15;
    static constexpr int kButtonEdgeGap = 6;
    static constexpr int kButtonGap = 4;
    static constexpr int kIconLeftGap = 6;
    static constexpr int kTextAfterIconGap = 4;

    struct TFlags
    {
        bool canResize = false;
        bool showClose = true;
        bool showExpand = true;
        bool showCollapse = true;
    };

    TCaptionGeometry(QSize formSize, TFlags flags);

    int BorderWidth() const { return m_border; }
    int CaptionHeight() const { return m_captionHeight; }
    // Room the frame takes from each side of the window.
    QMargins FrameMargins() const { return QMargins(m_border, m_captionHeight, m_border, m_border); }

    QRect TopBar() const;
    QRect LeftEdge() const;
    QRect RightEdge() const;
    QRect BottomEdge() const;

    // Rectangles are placed whether or not their button is shown, so a hidden close button keeps
    // its place free; only the collapse button moves over when the expand button is hidden.
    QRect CloseButton() const { return m_close; }
    QRect ExpandButton() const { return m_expand; }
    QRect CollapseButton() const { return m_collapse; }

    // Top-left of the form icon and left of the caption text.
    QPoint IconPosition(QSize iconSize) const;
    int CaptionTextLeft(int iconWidth) const;

    // chNone or the code of the shown button under the point; later tests win on overlap.
    TCaptionHit HitTest(QPoint windowPoint) const;

private:
    QSize m_size;
    TFlags m_flags;
    int m_border;
    int m_captionHeight;
    QRect m_close;
    QRect m_expand;
    QRect m_collapse;
};
