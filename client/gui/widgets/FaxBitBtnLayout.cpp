/*
 * Places the two pictures and the caption of a two-image button inside its content rectangle, from
 * their sizes, the layout, the margin and the spacing. Positions are first found relative to the
 * content's top left, then moved by it, and last any fixed coordinate replaces the computed one.
 */
#include "client/gui/widgets/FaxBitBtnLayout.h"

namespace {
// Truncates towards zero: a free space of 9 gives 5; a picture 3 pixels taller than the content
// gives (-3 + 1) / 2 = -1.
int Centre(int freeSpace) { return (freeSpace + 1) / 2; }
} // namespace

TFaxBitBtnLayout TFaxBitBtnLayout::Compute(const TInput &in)
{
    const int cw = in.content.width();
    const int ch = in.content.height();
    TButtonLayout layout = in.layout;
    // Right to left mirrors only the left and right layouts; top and bottom stay as asked.
    if (in.rightToLeft && layout == blGlyphLeft)
        layout = blGlyphRight;
    else if (in.rightToLeft && layout == blGlyphRight)
        layout = blGlyphLeft;

    TFaxBitBtnLayout out;
    QPoint text;
    switch (layout) {
    case blGlyphLeft:
        out.image1 = QPoint(0, Centre(ch - in.image1.height()));
        out.image2 = QPoint(0, Centre(ch - in.image2.height()));
        text = QPoint(Centre(cw - in.text.width()), Centre(ch - in.text.height()));
        break;
    case blGlyphRight:
        // The picture's right edge sits `margin` in from the content's right: width 100, margin 4
        // and a 16-wide picture give x 80.
        out.image1 = QPoint(cw - in.margin - in.image1.width(), Centre(ch - in.image1.height()));
        out.image2 = QPoint(cw - in.margin - in.image2.width(), Centre(ch - in.image2.height()));
        text = QPoint(Centre(cw - in.text.width()), Centre(ch - in.text.height()));
        break;
    case blGlyphTop:
        out.image1 = QPoint(Centre(cw - in.image1.width()), in.margin);
        out.image2 = QPoint(Centre(cw - in.image2.width()), in.margin);
        // The caption starts below the first picture only, the second picture's height is not
        // used: margin 2, height 32 and spacing 4 give y 38.
        text = QPoint(Centre(cw - in.text.width()), in.margin + in.image1.height() + in.spacing);
        break;
    case blGlyphBottom:
        out.image1 = QPoint(Centre(cw - in.image1.width()), ch - in.margin - in.image1.height());
        out.image2 = QPoint(Centre(cw - in.image2.width()), ch - in.margin - in.image2.height());
        text = QPoint(Centre(cw - in.text.width()), Centre(ch - in.text.height()));
        break;
    }
    const QPoint origin = in.content.topLeft();
    out.image1 += origin;
    out.image2 += origin;
    out.text = QRect(text + origin, in.text);
    if (in.image1Left >= 0)
        out.image1.setX(in.image1Left);
    if (in.image2Left >= 0)
        out.image2.setX(in.image2Left);
    // moveLeft and moveTop keep the caption's size and shift only its edge.
    if (in.textLeft >= 0)
        out.text.moveLeft(in.textLeft);
    if (in.textTop >= 0)
        out.text.moveTop(in.textTop);
    return out;
}
