/*
 * Turns one page of raw pixel rows into a one-page TIFF held in memory. Encode makes the in-memory
 * file, sets the tags through SetPageTags, writes the rows in strips of RowsPerStrip rows, each
 * row RowBytes long, then finishes the page and returns its bytes. KindOf reads the kind back from
 * the bits and samples per pixel that SetPageTags wrote, so a written page tells its own kind. Any
 * failing step makes Encode return an empty array.
 */
#include "platform/printing/PrinterPageEncoder.h"

#include "platform/printing/CaptureRenderer.h"
#include "platform/system/MemoryTiff.h"

#include <tiffio.h>

#include <algorithm>
#include <memory>

namespace {

// JPEG quality, used only for Colour pages.
constexpr int kQuality = 85;
// Deflate's fastest level: text pages shrink nearly as well as at its best.
constexpr int kDeflateLevel = 1;

} // namespace

// Bytes in one row of a page. For a width of 1700: Bitmap gives (1700 + 7) / 8 = 213, Grey gives
// 1700, Colour gives 5100. Colour leaves the switch so that every path ends in a return.
qint64 TPrinterPageEncoder::RowBytes(TKind kind, uint32_t width)
{
    switch (kind) {
    case TKind::Bitmap:
        return (qint64(width) + 7) / 8;
    case TKind::Grey:
        return qint64(width);
    case TKind::Colour:
        break;
    }
    return qint64(width) * 3;
}

// TIFFGetFieldDefaulted supplies TIFF's defaults (1 bit, 1 sample) for absent tags, so a page
// without them reads as Bitmap. Any sample count other than 1 counts as Colour.
TPrinterPageEncoder::TKind TPrinterPageEncoder::KindOf(TIFF *page)
{
    uint16_t bits = 0, samples = 0;
    TIFFGetFieldDefaulted(page, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(page, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (samples == 1)
        return bits == 1 ? TKind::Bitmap : TKind::Grey;
    return TKind::Colour;
}

// Must run before the first strip is written. Each codec's own tags (ZIPQUALITY, JPEGQUALITY,
// JPEGCOLORMODE) follow the COMPRESSION tag because libtiff only accepts a codec's tags once that
// codec is chosen.
void TPrinterPageEncoder::SetPageTags(TIFF *out, TKind kind, uint32_t width, uint32_t height)
{
    TIFFSetField(out, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    switch (kind) {
    case TKind::Bitmap:
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
        // Run lengths of bytes: a third of Group 4's cost to write and to read, and the file is
        // deleted once the client has its pages.
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
        // A set bit is black, as in the bitmap rows, so the bits are written unchanged.
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        break;
    case TKind::Grey:
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(out, TIFFTAG_ZIPQUALITY, kDeflateLevel);
        break;
    case TKind::Colour:
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(out, TIFFTAG_JPEGQUALITY, kQuality);
        // The codec takes RGB rows and converts them to YCbCr itself.
        TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        break;
    }
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, RowsPerStrip);
    // The capture's resolution is recorded so that the page keeps its physical size.
    TIFFSetField(out, TIFFTAG_XRESOLUTION, double(TCaptureRenderer::ResolutionX));
    TIFFSetField(out, TIFFTAG_YRESOLUTION, double(TCaptureRenderer::ResolutionY));
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

// `pixels` must hold height × RowBytes(kind, width) bytes.
QByteArray TPrinterPageEncoder::Encode(const char *pixels, TKind kind, uint32_t width, uint32_t height)
{
    const std::unique_ptr<TMemoryTiff> file = TMemoryTiff::Create();
    if (!file)
        return QByteArray();
    TIFF *tiff = file->handle();
    SetPageTags(tiff, kind, width, height);
    const qint64 rowBytes = RowBytes(kind, width);
    // The strip number rises with each block of rows, and the last strip may be short. For a
    // height of 2200 there are 34 full strips (2176 rows) and a 35th strip of 24 rows.
    for (uint32_t row = 0, strip = 0; row < height; row += RowsPerStrip, ++strip) {
        const uint32_t rows = std::min<uint32_t>(RowsPerStrip, height - row);
        // The codecs only read the rows they are given.
        char *data = const_cast<char *>(pixels + rowBytes * row);
        if (TIFFWriteEncodedStrip(tiff, strip, data, tmsize_t(rows * rowBytes)) < 0)
            return QByteArray();
    }
    // The directory closes the page. Both it and Close must succeed before the bytes are taken.
    if (!TIFFWriteDirectory(tiff) || !file->Close())
        return QByteArray();
    return file->bytes();
}
