#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the picture sits relative to the caption (the layouts of a bitmap button).
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// Positions of the two pictures and the caption of a two-image button inside its content
// rectangle. Centring gives an offset of (free space + 1) / 2, truncated towards zero; a fixed
// picture x (>= 0) is taken as it is, without the content rectangle's left; a fixed caption left or
// top (>= 0) moves the caption rectangle there.
struct TFaxBitBtnLayout
{
    struct TInput
    {
        QRect content;
        QSize image1;
        QSize image2;
        QSize text; // 0 x 0 for an empty caption
        TButtonLayout layout = blGlyphLeft;
        int margin = -1;
        int spacing = 4;
        bool rightToLeft = false;
        int image1Left = -1;
        int image2Left = -1;
        int textLeft = -1;
        int textTop = -1;
    };

    QPoint image1;
    QPoint image2;
    QRect text;

    static TFaxBitBtnLayout Compute(const TInput &in);
};
