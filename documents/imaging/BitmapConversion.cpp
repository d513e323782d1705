/*
 * Turns an image a quarter turn clockwise by building a second image with width and height swapped
 * and then assigning it over the first. 1-bit images are moved bit by bit, in the bit order of
 * their format. Every other depth is moved one whole pixel at a time as bytes.
 */
#include "documents/imaging/BitmapConversion.h"

#include <cstring>

void TBitmapConversion::RotateBitmap90DegreesClockwise(QImage &ABitmap)
{
    if (ABitmap.isNull())
        return;
    const QImage &src = ABitmap;
    const int w = src.width(), h = src.height();
    // The resolution is copied as it is, x to x and y to y, not swapped.
    QImage dst(h, w, src.format());
    dst.setColorTable(src.colorTable());
    dst.setDotsPerMeterX(src.dotsPerMeterX());
    dst.setDotsPerMeterY(src.dotsPerMeterY());

    const int depth = src.depth();
    uchar *const bits = dst.bits();
    const qsizetype stride = dst.bytesPerLine();
    if (depth == 1) {
        const bool lsbFirst = src.format() == QImage::Format_MonoLSB;
        // Set bits are only ever OR-ed in, so the target starts all zero.
        dst.fill(0);
        for (int y = 0; y < h; ++y) {
            const uchar *in = src.constScanLine(y);
            const int column = h - 1 - y;
            const int byte = column >> 3;
            // With h = 10, row 0 goes to column 9: byte 1, mask 0x40 when the high bit is first.
            const uchar mask = lsbFirst ? uchar(1 << (column & 7)) : uchar(0x80 >> (column & 7));
            for (int x = 0; x < w; ++x) {
                const bool set = lsbFirst ? (in[x >> 3] >> (x & 7)) & 1 : (in[x >> 3] >> (7 - (x & 7))) & 1;
                if (set)
                    bits[x * stride + byte] |= mask;
            }
        }
    } else {
        // Bytes per pixel: 3 for 24-bit, 4 for 32-bit.
        const int bytes = depth / 8;
        // Blocks of rows keep the writes of a column close together in the cache.
        constexpr int block = 32;
        for (int y0 = 0; y0 < h; y0 += block) {
            const int y1 = std::min(h, y0 + block);
            for (int x = 0; x < w; ++x) {
                uchar *out = bits + x * stride;
                for (int y = y0; y < y1; ++y)
                    std::memcpy(out + (h - 1 - y) * bytes, src.constScanLine(y) + x * bytes, bytes);
            }
        }
    }
    ABitmap = dst;
}
