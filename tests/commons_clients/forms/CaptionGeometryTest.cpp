#include "commons_clients/forms/CaptionGeometry.h"
#include "commons_clients/forms/WindowRegion.h"
#include "commons_clients/forms/WorkAreaSnap.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptionGeometry, ButtonRectanglesOfAFixedBorderForm)
{
    // Border 3, caption 3 + 22 = 25, buttons 15 x 15 centred at y 5.
    const TCaptionGeometry g(QSize(400, 300), {});
    EXPECT_EQ(g.BorderWidth(), 3);
    EXPECT_EQ(g.CaptionHeight(), 25);
    EXPECT_EQ(g.CloseButton(), QRect(400 - 3 - 15 - 6, 5, 15, 15));
    EXPECT_EQ(g.ExpandButton(), QRect(376 - 19, 5, 15, 15));
    EXPECT_EQ(g.CollapseButton(), QRect(357 - 19, 5, 15, 15));
    EXPECT_EQ(g.FrameMargins(), QMargins(3, 25, 3, 3));
    EXPECT_EQ(g.TopBar(), QRect(0, 0, 400, 25));
    EXPECT_EQ(g.RightEdge(), QRect(397, 0, 3, 300));
    EXPECT_EQ(g.BottomEdge(), QRect(0, 297, 400, 3));
}

TEST(CaptionGeometry, SizingBorderWidensTheFrame)
{
    TCaptionGeometry::TFlags flags;
    flags.canResize = true;
    const TCaptionGeometry g(QSize(400, 300), flags);
    EXPECT_EQ(g.BorderWidth(), 4);
    EXPECT_EQ(g.CaptionHeight(), 26);
    EXPECT_EQ(g.CloseButton().left(), 400 - 4 - 15 - 6);
}

TEST(CaptionGeometry, HiddenButtonsAndTheirPlaces)
{
    TCaptionGeometry::TFlags noExpand;
    noExpand.showExpand = false;
    const TCaptionGeometry all(QSize(400, 300), {});
    const TCaptionGeometry withoutExpand(QSize(400, 300), noExpand);
    // The collapse button takes the place of the hidden expand button.
    EXPECT_EQ(withoutExpand.CollapseButton(), all.ExpandButton());

    TCaptionGeometry::TFlags noClose;
    noClose.showClose = false;
    const TCaptionGeometry withoutClose(QSize(400, 300), noClose);
    // A hidden close button keeps its space; expand stays where it was.
    EXPECT_EQ(withoutClose.ExpandButton(), all.ExpandButton());
    EXPECT_EQ(withoutClose.HitTest(all.CloseButton().center()), chNone);
}

TEST(CaptionGeometry, HitCodes)
{
    const TCaptionGeometry g(QSize(400, 300), {});
    struct Case
    {
        QPoint point;
        TCaptionHit hit;
    } cases[] = {
        {g.CloseButton().topLeft(), chCloseButton},
        {g.CloseButton().bottomRight(), chCloseButton},
        {g.ExpandButton().center(), chExpandButton},
        {g.CollapseButton().center(), chCollapseButton},
        {g.CloseButton().topLeft() - QPoint(1, 0), chNone}, // the 4-pixel gap
        {QPoint(10, 10), chNone},
        {QPoint(200, 150), chNone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(g.HitTest(c.point), c.hit) << c.point.x() << "," << c.point.y();
}

TEST(CaptionGeometry, IconAndCaptionText)
{
    const TCaptionGeometry g(QSize(400, 300), {});
    EXPECT_EQ(g.IconPosition(QSize(16, 16)), QPoint(9, 4));
    EXPECT_EQ(g.CaptionTextLeft(16), 3 + 6 + 16 + 4);
    EXPECT_EQ(g.CaptionTextLeft(0), 3 + 6 + 0 + 4);
}

TEST(WorkAreaSnap, EdgesWithinTenPixelsSnap)
{
    const QRect work(0, 0, 1280, 984); // a task bar of 40 pixels below
    const QSize size(300, 200);
    struct Case
    {
        QPoint target;
        QPoint expected;
    } cases[] = {
        {{8, 300}, {0, 300}},                // 8 px from the left edge snaps
        {{11, 300}, {11, 300}},              // 11 px does not
        {{10, 300}, {0, 300}},               // 10 px is still within
        {{-7, 300}, {0, 300}},               // beyond the edge snaps back as well
        {{1280 - 300 - 9, 300}, {980, 300}}, // right edge 9 px short
        {{1280 - 300 + 12, 300}, {992, 300}},
        {{500, 6}, {500, 0}},               // top
        {{500, 984 - 200 - 5}, {500, 784}}, // bottom stops at the task bar
        {{4, 779}, {0, 784}},               // corner: both directions
    };
    for (const Case &c : cases)
        EXPECT_EQ(SnapToWorkArea(QRect(c.target, size), work), c.expected) << c.target.x() << "," << c.target.y();
}

TEST(WorkAreaSnap, LaterChecksWinForAWindowAsWideAsTheWorkArea)
{
    // Within reach of both the left and the right edge: the right check comes later and wins.
    const QRect work(100, 50, 400, 300);
    EXPECT_EQ(SnapToWorkArea(QRect(QPoint(105, 60), QSize(398, 298)), work), QPoint(102, 52));
}

TEST(WindowRegion, RoundedCornersCutTheCornerPixels)
{
    const QRegion region = RoundedWindowRegion(QSize(238, 136), 10, 10);
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    EXPECT_FALSE(region.contains(QPoint(237, 135)));
    EXPECT_TRUE(region.contains(QPoint(5, 0)) || region.contains(QPoint(6, 0)));
    EXPECT_TRUE(region.contains(QPoint(119, 68)));
    EXPECT_TRUE(region.contains(QPoint(0, 68)));
    EXPECT_EQ(region.boundingRect(), QRect(0, 0, 238, 136));
}

} // namespace
