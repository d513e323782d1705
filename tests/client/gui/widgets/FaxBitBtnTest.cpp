/*
 * Tests the image helpers that halve alpha and turn pictures grey, the layout calculation that
 * places a button's two pictures and caption inside its content rectangle, and the button widget
 * itself. The widget tests build real buttons under a shown parent. They drive the buttons with
 * simulated mouse, enter and leave events, then read back the down state, the drawing state and a
 * grabbed rendering. Group behaviour hangs on the group index: zero gives a plain push button,
 * while the nonzero indexes used here make the buttons of one parent share a single down button.
 */
#include "client/gui/widgets/FaxBitBtn.h"
#include "client/gui/widgets/FaxBitBtnLayout.h"
#include "client/gui/widgets/FaxControlsUtils.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(FaxControlsUtils, HalfTransparentAlphaValues)
{
    // The four pixels cover full, partial, minimal and zero alpha; each expected value is the
    // alpha halved with halves rounded up, zero stays zero, and the colour channels pass through.
    QImage argb(4, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(10, 20, 30, 255));
    argb.setPixel(1, 0, qRgba(10, 20, 30, 100));
    argb.setPixel(2, 0, qRgba(10, 20, 30, 1));
    argb.setPixel(3, 0, qRgba(10, 20, 30, 0));
    const QImage half = MakeImageHalfTransparent(argb);
    EXPECT_EQ(qAlpha(half.pixel(0, 0)), 128); // 255 / 256 x 128 = 127.5
    EXPECT_EQ(qAlpha(half.pixel(1, 0)), 50);
    EXPECT_EQ(qAlpha(half.pixel(2, 0)), 1); // 0.5
    EXPECT_EQ(qAlpha(half.pixel(3, 0)), 0);
    EXPECT_EQ(qRed(half.pixel(1, 0)), 10); // colours stay

    QImage rgb(1, 1, QImage::Format_RGB32);
    rgb.fill(qRgb(200, 100, 0));
    EXPECT_EQ(qAlpha(MakeImageHalfTransparent(rgb).pixel(0, 0)), 128); // opaque first, then halved

    // A grey source counts as opaque; here the expected alpha is 127, and the grey level reappears
    // in the red channel of the result.
    QImage grey(2, 1, QImage::Format_Grayscale8);
    grey.fill(90);
    const QImage greyHalf = MakeImageHalfTransparent(grey);
    EXPECT_EQ(qAlpha(greyHalf.pixel(0, 0)), 127);
    EXPECT_EQ(qRed(greyHalf.pixel(0, 0)), 90);

    QImage palette(2, 1, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(255, 0, 0, 255), qRgba(0, 0, 0, 0)}); // entry 1: the transparent colour
    palette.setPixel(0, 0, 0);
    palette.setPixel(1, 0, 1);
    // Palette pixels are judged through their colour table entries: the opaque red entry ends at
    // alpha 127 and the fully transparent entry stays at 0.
    const QImage paletteHalf = MakeImageHalfTransparent(palette);
    EXPECT_EQ(qAlpha(paletteHalf.pixel(0, 0)), 127);
    EXPECT_EQ(qAlpha(paletteHalf.pixel(1, 0)), 0);
}

TEST(FaxControlsUtils, GreyValues)
{
    // The expected greys follow weights of 0.30, 0.59 and 0.11 for red, green and blue, rounded to
    // nearest, with the source alpha kept: pure red at alpha 200 gives 77 at alpha 200.
    QImage rgb(3, 1, QImage::Format_ARGB32);
    rgb.setPixel(0, 0, qRgba(255, 0, 0, 200));
    rgb.setPixel(1, 0, qRgba(0, 255, 0, 255));
    rgb.setPixel(2, 0, qRgba(10, 20, 30, 255));
    const QImage grey = MakeImageGrayscale(rgb);
    EXPECT_EQ(grey.pixel(0, 0), qRgba(77, 77, 77, 200));    // 76.5 rounds up
    EXPECT_EQ(grey.pixel(1, 0), qRgba(150, 150, 150, 255)); // 150.45
    EXPECT_EQ(grey.pixel(2, 0), qRgba(18, 18, 18, 255));    // 3 + 11.8 + 3.3 = 18.1

    // A palette image keeps its Indexed8 format and only its colour table is converted: pure blue
    // gives 255 x 0.11, stored as 28.
    QImage palette(1, 1, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(0, 0, 255)});
    palette.setPixel(0, 0, 0);
    const QImage paletteGrey = MakeImageGrayscale(palette);
    EXPECT_EQ(paletteGrey.format(), QImage::Format_Indexed8);
    EXPECT_EQ(paletteGrey.colorTable().at(0), qRgb(28, 28, 28)); // 28.05

    // A picture that is already Grayscale8 comes back equal to its input.
    QImage g8(1, 1, QImage::Format_Grayscale8);
    g8.fill(33);
    EXPECT_EQ(MakeImageGrayscale(g8), g8);

    // MakeDisabledImage combines both helpers: the green pixel greys to 150 and its full alpha of
    // 255 halves to 128.
    const QImage disabled = MakeDisabledImage(rgb);
    EXPECT_EQ(disabled.pixel(1, 0), qRgba(150, 150, 150, 128));
}

TEST(FaxBitBtnLayout, PositionsByLayout)
{
    TFaxBitBtnLayout::TInput in;
    in.content = QRect(4, 4, 76, 67);
    in.image1 = QSize(40, 40);
    in.image2 = QSize(30, 30);
    in.text = QSize(51, 15);
    in.margin = 6;
    in.spacing = 4;
    // Every expected point is absolute. For blGlyphRight a picture's x is content left plus width
    // minus margin minus picture width, 4 + 76 - 6 - 40 = 34. For blGlyphTop the caption starts
    // below the first picture at 4 + 6 + 40 + 4 = 54, while its x stays the centred 4 + (76 - 51 +
    // 1) / 2 = 17.
    struct Case
    {
        TButtonLayout layout;
        bool rtl;
        QPoint image1, image2, text;
    } cases[] = {
        // left: pictures at x 0, all centred vertically ((67 - 40 + 1) / 2 = 14), caption centred
        {blGlyphLeft, false, {4, 4 + 14}, {4, 4 + 19}, {4 + 13, 4 + 26}},
        {blGlyphRight, false, {4 + 76 - 6 - 40, 18}, {4 + 76 - 6 - 30, 23}, {17, 30}},
        {blGlyphLeft, true, {4 + 76 - 6 - 40, 18}, {4 + 76 - 6 - 30, 23}, {17, 30}}, // swapped
        {blGlyphTop, false, {4 + 18, 4 + 6}, {4 + 23, 4 + 6}, {17, 4 + 6 + 40 + 4}},
        {blGlyphBottom, false, {22, 4 + 67 - 6 - 40}, {27, 4 + 67 - 6 - 30}, {17, 30}},
    };
    for (const Case &c : cases) {
        // Only layout and direction change per row; the same input is reused, so sizes, margin and
        // spacing are shared by all five cases.
        in.layout = c.layout;
        in.rightToLeft = c.rtl;
        const TFaxBitBtnLayout out = TFaxBitBtnLayout::Compute(in);
        EXPECT_EQ(out.image1, c.image1) << c.layout << c.rtl;
        EXPECT_EQ(out.image2, c.image2) << c.layout << c.rtl;
        // In every row the caption keeps the size given in the input; only its corner moves.
        EXPECT_EQ(out.text, QRect(c.text, in.text)) << c.layout << c.rtl;
    }
}

TEST(FaxBitBtnLayout, FixedPositionsAndNegativeFreeSpace)
{
    TFaxBitBtnLayout::TInput in;
    in.content = QRect(4, 4, 20, 20);
    in.image1 = QSize(25, 25); // larger than the content: (-5 + 1) / 2 = -2, truncated towards zero
    in.text = QSize(10, 10);
    // With no fixed positions the picture is centred vertically, and the negative free space moves
    // it above the content's top.
    TFaxBitBtnLayout out = TFaxBitBtnLayout::Compute(in);
    EXPECT_EQ(out.image1, QPoint(4, 4 - 2));

    in.image1Left = 3; // taken as it is, without the content's left
    in.image2Left = 0;
    // A zero position still counts as given: the second picture lands at x 0, not at the content's
    // left of 4, and textLeft with textTop fix both caption coordinates.
    in.textLeft = 7;
    in.textTop = 2;
    out = TFaxBitBtnLayout::Compute(in);
    EXPECT_EQ(out.image1.x(), 3);
    EXPECT_EQ(out.image2.x(), 0);
    EXPECT_EQ(out.text, QRect(7, 2, 10, 10));
}

// Buttons under one parent, as the settings form's page selector uses them.
class ButtonGroup
{
public:
    // Buttons are 80 x 40 and 90 apart, so a click at (10, 10) never reaches a neighbour. The
    // parent owns them and deletes them with itself, so the pointers in buttons last only as long
    // as parent, and it is shown so the simulated events reach visible widgets.
    explicit ButtonGroup(int count, int groupIndex, bool allowAllUp)
    {
        parent.resize(400, 60);
        for (int i = 0; i < count; ++i) {
            auto *b = new TFaxBitBtn(&parent);
            b->setGeometry(i * 90, 0, 80, 40);
            b->SetGroupIndex(groupIndex);
            b->SetAllowAllUp(allowAllUp);
            buttons.push_back(b);
        }
        parent.show();
    }
    // One character per button in creation order: D for down, - for up.
    QString downs() const
    {
        QString s;
        for (auto *b : buttons)
            s += b->Down() ? 'D' : '-';
        return s;
    }
    QWidget parent;
    std::vector<TFaxBitBtn *> buttons;
};

TEST(FaxBitBtn, GroupTable)
{
    struct Case
    {
        const char *name;
        int groupIndex;
        bool allowAllUp;
        std::vector<int> clicks;
        const char *downs;
    } cases[] = {
        {"push buttons never stay down", 0, false, {0, 1}, "---"},
        {"a click puts one down", 1, false, {1}, "-D-"},
        {"another click moves the down state", 1, false, {1, 2}, "--D"},
        {"clicking the down button leaves it down", 1, false, {1, 1}, "-D-"},
        {"with AllowAllUp the down button releases", 1, true, {1, 1}, "---"},
        {"with AllowAllUp another click still moves", 1, true, {0, 2}, "--D"},
    };
    for (const Case &c : cases) {
        // A new group per row keeps one row's down state from leaking into the next; clicks go in
        // the listed order.
        ButtonGroup group(3, c.groupIndex, c.allowAllUp);
        for (int i : c.clicks)
            QTest::mouseClick(group.buttons[i], Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(group.downs(), QString::fromLatin1(c.downs)) << c.name;
    }
}

TEST(FaxBitBtn, SettingDown)
{
    ButtonGroup plain(1, 0, false);
    plain.buttons[0]->SetDown(true);
    EXPECT_FALSE(plain.buttons[0]->Down()); // no group: no effect

    ButtonGroup group(2, 3, false);
    group.buttons[0]->SetDown(true);
    EXPECT_EQ(group.downs(), "D-");
    EXPECT_EQ(group.buttons[0]->State(), bsExclusive);
    group.buttons[0]->SetDown(false); // a down button of such a group cannot be released
    EXPECT_EQ(group.downs(), "D-");
    // Setting another button down moves the down state and releases the first.
    group.buttons[1]->SetDown(true);
    EXPECT_EQ(group.downs(), "-D");

    // AllowAllUp set on one button reaches the others of its group.
    group.buttons[1]->SetAllowAllUp(true);
    EXPECT_TRUE(group.buttons[0]->AllowAllUp());
    // Now that the group allows all up, the down button can be released from code, leaving none
    // down.
    group.buttons[1]->SetDown(false);
    EXPECT_EQ(group.downs(), "--");
}

TEST(FaxBitBtn, ReleaseOnTheEdges)
{
    // The bottom row (y = height) is inside, the right column (x = width) outside.
    ButtonGroup group(1, 1, true);
    TFaxBitBtn *b = group.buttons[0];
    // AllowAllUp is on, so a release inside toggles: the first press and release put the button
    // down. A second inside release would have put it up again, so the button staying down after
    // the release at x = width shows that point counted as outside.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, b->height()));
    EXPECT_TRUE(b->Down());
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(b->width(), 10));
    EXPECT_TRUE(b->Down()); // outside: stays as it was
    EXPECT_EQ(b->State(), bsExclusive);
}

TEST(FaxBitBtn, PressedAndHotStates)
{
    ButtonGroup group(1, 0, false);
    TFaxBitBtn *b = group.buttons[0];
    int clicks = 0;
    QObject::connect(b, &TFaxBitBtn::clicked, [&] { ++clicks; });
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(b->State(), bsDown);
    // At x 200, beyond the button's 80-pixel width, the held press reads bsUp; back over the
    // button it reads bsDown again.
    QTest::mouseMove(b, QPoint(200, 10));
    EXPECT_EQ(b->State(), bsUp);
    QTest::mouseMove(b, QPoint(10, 10));
    EXPECT_EQ(b->State(), bsDown);
    // Releasing over the button ends the press at bsUp and emits clicked exactly once.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(b->State(), bsUp);
    EXPECT_EQ(clicks, 1);

    // Enter and leave events sent directly switch MouseInControl on and off without any real
    // pointer movement.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(b, &enter);
    EXPECT_TRUE(b->MouseInControl());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    EXPECT_FALSE(b->MouseInControl());
}

// Builds an opaque single-colour ARGB32 picture, so any pixel sampled inside it reads that colour
// when drawn unchanged.
QImage solid(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(FaxBitBtn, DisabledButtonDrawsItsFirstPictureGreyAndNoSecond)
{
    QWidget parent;
    auto *b = new TFaxBitBtn(&parent);
    b->resize(80, 60);
    // The caption is hidden and the two 20-pixel pictures are placed at x 5 and 40, so they cannot
    // overlap and each can be sampled alone.
    b->SetShowText(false);
    b->SetPNGImage1(solid(QSize(20, 20), qRgb(255, 0, 0)));
    b->SetPNGImage2(solid(QSize(20, 20), qRgb(0, 0, 255)));
    b->SetPNGImage1Left(5);
    b->SetPNGImage2Left(40);
    b->SetGroupIndex(1);
    b->SetDown(true);
    parent.show();

    // Grabs a fresh rendering on each call and samples 10 pixels in from the given left and from
    // the first picture's top, taken from the layout the button computes for its own content; that
    // one top is used for both pictures.
    const auto pictureAt = [&](int x) {
        const QImage shot = b->grab().toImage();
        const int y = b->ContentLayout(b->ContentRect()).image1.y() + 10;
        return shot.pixel(x + 10, y);
    };
    // Enabled and down: red picture, blue second picture on top.
    QRgb first = pictureAt(5);
    QRgb second = pictureAt(40);
    EXPECT_EQ(first, qRgb(255, 0, 0));
    EXPECT_EQ(second, qRgb(0, 0, 255));

    // Disabling alone switches the state to bsDisabled, and each later grab renders the disabled
    // look.
    b->setEnabled(false);
    first = pictureAt(5);
    second = pictureAt(40);
    EXPECT_EQ(b->State(), bsDisabled);
    EXPECT_EQ(qRed(first), qGreen(first)); // grey
    EXPECT_EQ(qGreen(first), qBlue(first));
    EXPECT_NE(first, qRgb(77, 77, 77)); // half transparent over the button face
    EXPECT_NE(qBlue(second), 255);      // the second picture is not drawn
    EXPECT_EQ(qRed(second), qBlue(second));
}

} // namespace
