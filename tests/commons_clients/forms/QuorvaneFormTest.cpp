/*
 * Tests a frameless form whose chrome draws the caption bar, border and caption buttons and
 * handles clicks, hover, maximising and dragging in that frame. The fixture shows a 400x300 form
 * at (200, 150) with a fixed 1280x984 work area, so maximise and snap results do not depend on the
 * real screen. Button centres are taken from the chrome's caption geometry, so clicks land
 * wherever the layout puts the buttons. The last test covers the hint window that shows widget
 * tooltips.
 */
#include "commons_clients/forms/QuorvaneForm.h"
#include "commons_clients/forms/QuorvaneHintWindow.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class QuorvaneFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form.resize(400, 300);
        form.move(200, 150);
        form.Chrome()->SetWorkAreaProvider([] { return QRect(0, 0, 1280, 984); });
        form.show();
        // Grabs and mouse events below need the window to be exposed first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // Any hit other than close or expand maps to the collapse button.
    QPoint centreOf(TCaptionHit button) const
    {
        const TCaptionGeometry g = form.Chrome()->Geometry();
        switch (button) {
        case chCloseButton:
            return g.CloseButton().center();
        case chExpandButton:
            return g.ExpandButton().center();
        default:
            return g.CollapseButton().center();
        }
    }

    TQuorvaneForm form;
};

TEST_F(QuorvaneFormTest, FrameLeavesTheClientAreaFree)
{
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The margins are the frame: 3 on three sides and 25 at the top for the caption bar; a
    // resizable form adds one pixel on each side.
    EXPECT_EQ(form.contentsMargins(), QMargins(3, 25, 3, 3));
    form.SetCanResize(true);
    EXPECT_EQ(form.contentsMargins(), QMargins(4, 26, 4, 4));
    // FrameSizeFor adds the resizable margins: 100 + 4 + 4 = 108 wide and 50 + 26 + 4 = 80 high.
    EXPECT_EQ(form.FrameSizeFor(QSize(100, 50)), QSize(108, 80));
}

TEST_F(QuorvaneFormTest, PaintsTheBarTheBorderAndTheButtonPictures)
{
    const QColor bar(70, 76, 79);
    const TCaptionGeometry g = form.Chrome()->Geometry();
    QImage shot = form.grab().toImage();
    // The border pixels on every side must have the bar colour, and the client centre must not.
    EXPECT_EQ(shot.pixelColor(1, 1), bar);
    EXPECT_EQ(shot.pixelColor(1, 150), bar);   // left edge
    EXPECT_EQ(shot.pixelColor(398, 150), bar); // right edge
    EXPECT_EQ(shot.pixelColor(200, 298), bar); // bottom edge
    EXPECT_NE(shot.pixelColor(200, 150), bar); // client area
    // The close button's corner pixel: bar colour normally, the highlighted picture under the mouse.
    EXPECT_EQ(shot.pixelColor(g.CloseButton().topLeft() + QPoint(7, 1)), bar);
    QTest::mouseMove(&form, g.CloseButton().center());
    shot = form.grab().toImage();
    EXPECT_NE(shot.pixelColor(g.CloseButton().topLeft() + QPoint(7, 1)), bar);
}

TEST_F(QuorvaneFormTest, CloseButtonClosesTheForm)
{
    QTest::mouseClick(&form, Qt::LeftButton, {}, centreOf(chCloseButton));
    EXPECT_FALSE(form.isVisible());
}

TEST_F(QuorvaneFormTest, ExpandButtonMaximisesToTheWorkAreaAndRestores)
{
    const QRect normal = form.geometry();
    QTest::mouseClick(&form, Qt::LeftButton, {}, centreOf(chExpandButton));
    EXPECT_TRUE(form.Chrome()->IsMaximised());
    EXPECT_EQ(form.geometry(), QRect(0, 0, 1280, 984)); // the task bar below stays free
    QTest::mouseClick(&form, Qt::LeftButton, {}, centreOf(chExpandButton));
    EXPECT_FALSE(form.Chrome()->IsMaximised());
    // Restoring returns to exactly the geometry held before maximising.
    EXPECT_EQ(form.geometry(), normal);
}

TEST_F(QuorvaneFormTest, CollapseButtonMinimises)
{
    QTest::mouseClick(&form, Qt::LeftButton, {}, centreOf(chCollapseButton));
    EXPECT_TRUE(form.isMinimized());
}

TEST_F(QuorvaneFormTest, HiddenButtonsDoNotAnswerClicks)
{
    form.SetShowCloseButton(false);
    QTest::mouseClick(&form, Qt::LeftButton, {}, centreOf(chCloseButton));
    // A hidden close button must not close the form even when its area is clicked.
    EXPECT_TRUE(form.isVisible());
}

TEST_F(QuorvaneFormTest, MouseOverAButtonHighlightsIt)
{
    QTest::mouseMove(&form, centreOf(chExpandButton));
    EXPECT_TRUE(form.Chrome()->IsButtonFocused(chExpandButton));
    EXPECT_FALSE(form.Chrome()->IsButtonFocused(chCloseButton));
    QTest::mouseMove(&form, QPoint(200, 150));
    EXPECT_FALSE(form.Chrome()->IsButtonFocused(chExpandButton));
}

TEST_F(QuorvaneFormTest, UnchangedPropertiesCauseNoRepaint)
{
    // Setting a property to the value it already has must add no frame repaint, and each real
    // change adds exactly one.
    const int before = form.Chrome()->FrameRepaintRequests();
    form.SetShowCloseButton(true);
    form.SetShowExpandButton(true);
    form.SetShowCollapseButton(true);
    form.SetCanResize(false);
    form.SetShowCaption(true);
    EXPECT_EQ(form.Chrome()->FrameRepaintRequests(), before);
    form.SetShowCaption(false);
    form.SetShowExpandButton(false);
    EXPECT_EQ(form.Chrome()->FrameRepaintRequests(), before + 2);
}

// The caption is painted by the frame: a new title (a live language switch) repaints it at once.
TEST_F(QuorvaneFormTest, ANewTitleRepaintsTheCaption)
{
    const int before = form.Chrome()->FrameRepaintRequests();
    form.setWindowTitle("Einstellungen");
    EXPECT_EQ(form.Chrome()->FrameRepaintRequests(), before + 1);
}

TEST_F(QuorvaneFormTest, DraggingTheCaptionSnapsToTheWorkArea)
{
    // Press in the caption at (50, 10) and drag so that the form would stand 8 px from the left.
    const QPoint grip(50, 10);
    QTest::mousePress(&form, Qt::LeftButton, {}, grip);
    QTest::mouseMove(&form, grip + QPoint(8, 150) - form.pos());
    QTest::mouseRelease(&form, Qt::LeftButton, {}, grip + QPoint(8, 150) - form.pos());
    // Mouse positions are relative to the form. With pos (200, 150) the release point is (-142,
    // 10), 192 px left of the grip, which would put the form at (8, 150); it snaps to (0, 150).
    EXPECT_EQ(form.pos(), QPoint(0, 150));
}

TEST(QuorvaneHintWindow, ShowsTheToolTipOfAWidget)
{
    // Install is called before the tooltip event is sent, so that the hint window answers it.
    TQuorvaneHintWindow::Install();
    QWidget widget;
    widget.setToolTip("Fax number of the recipient");
    widget.resize(100, 30);
    widget.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), widget.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&widget, &help);
    TQuorvaneHintWindow *hint = TQuorvaneHintWindow::Instance();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->Text(), "Fax number of the recipient");
    // The hint's size must equal SizeFor for its text with a width limit of 400.
    const QSize size = TQuorvaneHintWindow::SizeFor(hint->Text(), 400);
    EXPECT_EQ(hint->size(), size);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
    // A Leave event on the widget hides the hint.
    EXPECT_FALSE(hint->isVisible());
}

} // namespace
