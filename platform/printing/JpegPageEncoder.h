#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

struct tiff;

// Pages of the fax printer's colour TIFF: RGB pages JPEG-compressed in YCbCr at quality 85, in
// strips of 64 rows, tables in the page's JPEGTables. A page arrives as Ghostscript's PNM rows: a
// bitmap or a grey map when it holds no colour, else RGB. One encoder per thread; it keeps its
// work rows from page to page.
class TJpegPageEncoder
{
public:
    enum class TKind {
        Bitmap, // a set bit is black, rows padded to whole bytes
        Grey,
        Colour // RGB
    };
    static constexpr uint32_t RowsPerStrip = 64;

    static qint64 RowBytes(TKind kind, uint32_t width);
    // The tags of such a page, its JPEG tables aside.
    static void SetPageTags(tiff *out, uint32_t width, uint32_t height);

    // The page's rows (top first, RowBytes() each) compressed into a one-page TIFF in memory;
    // empty when that fails. A bitmap or grey page gives the very bytes of its RGB form, without
    // the colour conversion: a grey pixel's Y is its grey and its Cb and Cr are 128, exactly.
    QByteArray Encode(const char *pixels, TKind kind, uint32_t width, uint32_t height);

private:
    QByteArray encodeRgb(const char *pixels, TKind kind, uint32_t width, uint32_t height);
    QByteArray encodeGrey(const char *pixels, TKind kind, uint32_t width, uint32_t height);

    std::vector<char> m_rows;
};
