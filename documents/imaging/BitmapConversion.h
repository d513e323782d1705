#pragma once

#include <QImage>

class TBitmapConversion
{
public:
    // Replaces the bitmap by the picture turned 90 degrees clockwise: the pixel in column x of row y
    // (from the top) goes to column (height - 1 - y) of row x. Pixel format, palette and resolution
    // stay as they were, for every depth.
    static void RotateBitmap90DegreesClockwise(QImage &ABitmap);
};
