#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

struct tiff;

// Pages of the fax printer's TIFF, each in the cheapest form that keeps all it holds: a page of
// only black and white 1-bit in PackBits, a grey page 8-bit in deflate, a colour page RGB
// JPEG-compressed in YCbCr at quality 85; strips of 64 rows. A page arrives as Ghostscript's PNM
// rows: a bitmap or a grey map (the capture draws in grey), RGB from a device drawing in colour.
// One encoder per thread.
class TPrinterPageEncoder
{
public:
    enum class TKind {
        Bitmap, // a set bit is black, rows padded to whole bytes
        Grey,
        Colour // RGB
    };
    static constexpr uint32_t RowsPerStrip = 64;

    static qint64 RowBytes(TKind kind, uint32_t width);
    // The kind of a page written by Encode(), told from its samples.
    static TKind KindOf(tiff *page);
    // The tags of such a page, its JPEG tables aside.
    static void SetPageTags(tiff *out, TKind kind, uint32_t width, uint32_t height);

    // The page's rows (top first, RowBytes() each) compressed into a one-page TIFF in memory;
    // empty when that fails.
    QByteArray Encode(const char *pixels, TKind kind, uint32_t width, uint32_t height);
};
