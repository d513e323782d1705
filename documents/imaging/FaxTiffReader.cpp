/*
 * Reads a TIFF page by page through TTiffFile, where libtiff's current directory is the current
 * page. SetPage and NextPage move that directory, and every read method works on whichever one is
 * current. ReadPage decodes a 1-bit page strip by strip into one buffer and hands it to
 * TTIFFConversion. ReadColourPage first tries ReadColourRows, which asks RowKind (and, for JPEG
 * YCbCr pages, JpegColourLayout) how each strip becomes RGB rows, and otherwise decodes through
 * libtiff's RGBA raster. RawG4Page hands out a single strip's compressed bytes without decoding
 * them.
 */
#include "documents/imaging/FaxTiffReader.h"

#include "documents/imaging/TIFFConversion.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Larger pages than this are not fax pages; refusing them keeps a broken header from asking for
// gigabytes.
constexpr qint64 kMaxPageBytes = 256LL * 1024 * 1024;

} // namespace

bool TFaxTiffReader::Open(const QString &path)
{
    m_file = TTiffFile::OpenRead(path);
    // The message is cleared when the open succeeds, so no error text from an earlier file
    // outlives a successful open.
    m_error = m_file ? QString() : QStringLiteral("Cannot open %1").arg(path);
    return m_file != nullptr;
}

// Returns -1 without an open file, so callers can tell that apart from a file holding no pages.
int TFaxTiffReader::PageCount() const { return m_file ? int(TIFFNumberOfDirectories(m_file->handle())) : -1; }

bool TFaxTiffReader::SetPage(int index)
{
    // The sign check comes before the tdir_t conversion, so a negative index never wraps to a
    // large directory number.
    return m_file && index >= 0 && TIFFSetDirectory(m_file->handle(), tdir_t(index)) == 1;
}

// Steps libtiff's current directory on; false at the last page or without a file.
bool TFaxTiffReader::NextPage() { return m_file && TIFFReadDirectory(m_file->handle()) == 1; }

bool TFaxTiffReader::ReadPage(QImage &page)
{
    // The output is emptied first, so every failure returns a null image.
    page = QImage();
    TIFF *tif = m_file ? m_file->handle() : nullptr;
    if (!tif)
        return false;
    // Both tags must be written: a page that leaves them to their defaults is not taken as a fax page.
    uint16_t bits = 0, samples = 0;
    if (!TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) || bits != 1 ||
        !TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) || samples != 1) {
        m_error = QStringLiteral("The page is not a black-and-white page (%1 bits, %2 samples)").arg(bits).arg(samples);
        return false;
    }
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
        width == 0 || height == 0) {
        m_error = QStringLiteral("The page has no size");
        return false;
    }
    if (TIFFIsTiled(tif)) {
        m_error = QStringLiteral("Tiled pages are not fax pages");
        return false;
    }
    // Rows are packed one bit a pixel and rounded up to whole bytes: 1728 dots give 216 bytes,
    // 1730 dots give 217.
    const qint64 rowBytes = (qint64(width) + 7) / 8;
    const qint64 needed = rowBytes * height;
    // The byte cap bounds the buffer, and the width cap refuses wide pages even when their bytes
    // would fit, such as a single row 100000 dots wide (12500 bytes).
    if (needed > kMaxPageBytes || width > 65535) {
        m_error = QStringLiteral("The page of %1 x %2 dots is too large").arg(width).arg(height);
        return false;
    }
    QByteArray buffer(needed, 0); // a strip that ends early leaves white, not old memory
    qint64 filled = 0;
    const tstrip_t strips = TIFFNumberOfStrips(tif);
    // Strips are decoded one after another at the running offset. The limit given to libtiff is
    // what is left of the buffer, so a strip larger than expected cannot run past its end, and the
    // loop stops once the page is full.
    for (tstrip_t s = 0; s < strips && filled < needed; ++s) {
        const tmsize_t got = TIFFReadEncodedStrip(tif, s, buffer.data() + filled, tmsize_t(needed - filled));
        // A negative count is a decode failure; a short count is accepted, and the next strip
        // continues where this one stopped.
        if (got < 0) {
            m_error = QStringLiteral("Strip %1 cannot be decoded: %2").arg(s).arg(m_file->lastError());
            return false;
        }
        filled += got;
    }
    // Too few strips, or short ones, fail here: a page with fewer than rowBytes × height bytes is
    // not returned.
    if (filled < needed) {
        m_error = QStringLiteral("The page holds %1 of %2 bytes").arg(filled).arg(needed);
        return false;
    }
    // The flag passed to the conversion is true for every page except one explicitly tagged
    // min-is-black, so a page without the tag is read as min-is-white, which is what the writer
    // produces.
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    page = TTIFFConversion::SetImageBuffer(buffer, int(width), int(height), int(rowBytes),
                                           photometric != PHOTOMETRIC_MINISBLACK);
    // The values are taken as dots per inch, because the resolution unit tag is not read. Dividing
    // by 0.0254 gives dots per metre: 204 dpi becomes 8031 and 196 dpi becomes 7717.
    const double x = XResolution(), y = YResolution();
    if (x > 0 && y > 0) {
        page.setDotsPerMeterX(qRound(x / 0.0254));
        page.setDotsPerMeterY(qRound(y / 0.0254));
    }
    return true;
}

bool TFaxTiffReader::ReadColourPage(QImage &page)
{
    // Emptied first, as in ReadPage, so that every failure yields a null image.
    page = QImage();
    TIFF *tif = m_file ? m_file->handle() : nullptr;
    if (!tif)
        return false;
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
        width == 0 || height == 0) {
        m_error = QStringLiteral("The page has no size");
        return false;
    }
    // The cap counts 4 bytes a pixel, the size of the RGBA raster used below, so both paths stay
    // within it: 4000 x 4000 (64,000,000 bytes) passes, while 10000 x 8000 (320,000,000) does not.
    if (qint64(width) * height * 4 > kMaxPageBytes || width > 65535) {
        m_error = QStringLiteral("The page of %1 x %2 pixels is too large").arg(width).arg(height);
        return false;
    }
    QImage rgb(int(width), int(height), QImage::Format_RGB888);
    if (rgb.isNull()) {
        m_error = QStringLiteral("No memory for a page of %1 x %2 pixels").arg(width).arg(height);
        return false;
    }
    // The lambda copies width × 3 bytes of each handed row into its place, since the stride may be
    // wider. If the strip-wise read fails part way, the rows already copied are abandoned and the
    // whole page is decoded again below.
    const bool stripWise = ReadColourRows([&](int firstRow, int count, const uchar *rows, qsizetype stride) {
        for (int r = 0; r < count; ++r)
            std::memcpy(rgb.scanLine(firstRow + r), rows + stride * r, size_t(width) * 3);
        return true;
    });
    if (stripWise) {
        page = rgb;
        return true;
    }
    // Any other page is decoded whole into one 32-bit word a pixel, with the top row first because
    // of ORIENTATION_TOPLEFT; the final 0 asks libtiff not to stop at the first error.
    std::vector<uint32_t> raster(size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        m_error = QStringLiteral("The page cannot be decoded: %1").arg(m_file->lastError());
        return false;
    }
    page = QImage(int(width), int(height), QImage::Format_RGB888);
    // Alpha is dropped: only the R, G and B bytes of each raster word are packed into the RGB888
    // rows.
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t *in = raster.data() + size_t(y) * width;
        uchar *out = page.scanLine(int(y));
        for (uint32_t x = 0; x < width; ++x) {
            out[3 * x] = uchar(TIFFGetR(in[x]));
            out[3 * x + 1] = uchar(TIFFGetG(in[x]));
            out[3 * x + 2] = uchar(TIFFGetB(in[x]));
        }
    }
    return true;
}

// Checks the tags and, as a side effect, switches the codec to RGB output on a page that passes.
// That mode stays set on this directory for the strip reads of ReadColourRows.
bool TFaxTiffReader::JpegColourLayout(int &width, int &height, int &rowsPerStrip)
{
    TIFF *tif = m_file ? m_file->handle() : nullptr;
    uint32_t w = 0, h = 0;
    if (!tif || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) || w == 0 ||
        h == 0 || w > 65535 || qint64(w) * h * 4 > kMaxPageBytes)
        return false;
    // Defaulted reads fill in libtiff's defaults where a tag is absent; PHOTOMETRIC, by contrast,
    // is read below with TIFFGetField and so must be present in the file.
    uint16_t compression = 0, photometric = 0, samples = 0, bits = 0, planar = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // The codec turns YCbCr into RGB rows itself, which spares the RGBA raster and its repacking.
    if (compression != COMPRESSION_JPEG || !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) ||
        photometric != PHOTOMETRIC_YCBCR || samples != 3 || bits != 8 || planar != PLANARCONFIG_CONTIG ||
        TIFFIsTiled(tif) || !TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        return false;
    // Short-circuit order matters in the test above: the colour mode is changed only on a page
    // that has already passed every other check.
    uint32_t perStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
    // With RGB output set, a scanline must be exactly 3 bytes a pixel. A rows-per-strip value
    // above the height counts as the height, so h + perStrip - 1 cannot overflow. 1000 rows at 128
    // per strip need (1000 + 127) / 128 = 8 strips.
    if (TIFFScanlineSize(tif) != tmsize_t(w) * 3 || perStrip == 0 ||
        TIFFNumberOfStrips(tif) < (h + std::min(perStrip, h) - 1) / std::min(perStrip, h))
        return false;
    width = int(w);
    height = int(h);
    rowsPerStrip = int(std::min(perStrip, h));
    return true;
}

bool TFaxTiffReader::JpegColourStrips(TJpegStrips &strips)
{
    // The layout check also refuses a closed reader, so m_file is never dereferenced without an
    // open file.
    if (!JpegColourLayout(strips.width, strips.height, strips.rowsPerStrip))
        return false;
    TIFF *tif = m_file->handle();
    uint32_t tablesSize = 0;
    void *tables = nullptr;
    // The tag yields a count and a pointer into libtiff's storage; the bytes are copied out.
    // Without the tag, the tables stay empty.
    strips.tables = TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tablesSize, &tables) && tables
                        ? QByteArray(static_cast<const char *>(tables), qsizetype(tablesSize))
                        : QByteArray();
    // The strip count comes from the layout, which has already made sure the file holds at least
    // this many strips: 1000 rows at 128 per strip give 8.
    const int count = (strips.height + strips.rowsPerStrip - 1) / strips.rowsPerStrip;
    strips.offsets.resize(size_t(count));
    strips.sizes.resize(size_t(count));
    for (int s = 0; s < count; ++s) {
        strips.offsets[size_t(s)] = TIFFGetStrileOffset(tif, uint32_t(s));
        strips.sizes[size_t(s)] = TIFFGetStrileByteCount(tif, uint32_t(s));
    }
    return true;
}

// JPEG colour is tried first, which sets the JPEG colour mode on a matching page. Any other page
// qualifies only when it is stripped, has one sample of 1 or 8 bits and an explicit min-is-white
// or min-is-black tag, and stays under the same 4-bytes-a-pixel cap.
TFaxTiffReader::TRowKind TFaxTiffReader::RowKind(int &width, int &height, int &rowsPerStrip)
{
    if (JpegColourLayout(width, height, rowsPerStrip))
        return TRowKind::JpegColour;
    TIFF *tif = m_file ? m_file->handle() : nullptr;
    uint32_t w = 0, h = 0;
    if (!tif || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) || w == 0 ||
        h == 0 || w > 65535 || qint64(w) * h * 4 > kMaxPageBytes || TIFFIsTiled(tif))
        return TRowKind::None;
    uint16_t bits = 0, samples = 0, photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (samples != 1 || (bits != 1 && bits != 8) || !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) ||
        (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK))
        return TRowKind::None;
    // A 1-bit row is packed, while an 8-bit row has one byte a pixel: 1728 dots give 216 or 1728
    // bytes. libtiff's scanline size must match exactly.
    const tmsize_t rowBytes = bits == 1 ? tmsize_t((w + 7) / 8) : tmsize_t(w);
    uint32_t perStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
    if (TIFFScanlineSize(tif) != rowBytes || perStrip == 0 ||
        TIFFNumberOfStrips(tif) < (h + std::min(perStrip, h) - 1) / std::min(perStrip, h))
        return TRowKind::None;
    width = int(w);
    height = int(h);
    rowsPerStrip = int(std::min(perStrip, h));
    return bits == 1 ? TRowKind::Bitmap : TRowKind::Grey;
}

bool TFaxTiffReader::ReadSampleStrip(int strip, uchar *out)
{
    int width = 0, height = 0, rowsPerStrip = 0;
    // RowKind runs again on every call, so a strip of any page that is not bitmap or grey is
    // refused.
    const TRowKind kind = RowKind(width, height, rowsPerStrip);
    if ((kind != TRowKind::Bitmap && kind != TRowKind::Grey) || strip < 0)
        return false;
    // This is the number of rows in this strip. With 1000 rows at 128 per strip, strip 7 holds
    // 1000 - 896 = 104 rows, and strip 8 gives -24 and is refused.
    const int rows = std::min(rowsPerStrip, height - strip * rowsPerStrip);
    if (rows <= 0)
        return false;
    const tmsize_t size = tmsize_t(kind == TRowKind::Bitmap ? (width + 7) / 8 : width) * rows;
    // A strip that decodes to fewer bytes than its rows need counts as a failure; it is not
    // padded.
    if (TIFFReadEncodedStrip(m_file->handle(), tstrip_t(strip), out, size) < size)
        return false;
    // The samples are inverted for a min-is-black bitmap and for a min-is-white grey page, the two
    // cases whose stored values run the other way. A min-is-white grey sample of 0 (white) becomes
    // 255.
    uint16_t photometric = 0;
    TIFFGetField(m_file->handle(), TIFFTAG_PHOTOMETRIC, &photometric);
    // A set bit black, a grey sample its brightness, as the RGBA interface reads them.
    if ((kind == TRowKind::Bitmap) == (photometric == PHOTOMETRIC_MINISBLACK))
        for (tmsize_t i = 0; i < size; ++i)
            out[i] = uchar(~out[i]);
    return true;
}

// One RGB buffer of rowsPerStrip rows is reused for every strip, so `rows` must copy whatever it
// keeps before returning.
bool TFaxTiffReader::ReadColourRows(const TColourRows &rows)
{
    int width = 0, height = 0, rowsPerStrip = 0;
    const TRowKind kind = RowKind(width, height, rowsPerStrip);
    if (kind == TRowKind::None)
        return false;
    const tmsize_t rgbBytes = tmsize_t(width) * 3;
    std::vector<uchar> rgb(size_t(rgbBytes) * size_t(rowsPerStrip));
    const qsizetype sampleBytes = kind == TRowKind::Bitmap ? (width + 7) / 8 : width;
    // JPEG pages get no sample buffer, because their codec writes RGB straight into rgb.
    std::vector<uchar> samples(kind == TRowKind::JpegColour ? 0 : size_t(sampleBytes) * size_t(rowsPerStrip));
    // The row and the strip index advance together, so strip s starts at row s × rowsPerStrip.
    for (int row = 0, s = 0; row < height; row += rowsPerStrip, ++s) {
        const int count = std::min(rowsPerStrip, height - row);
        if (kind == TRowKind::JpegColour) {
            // The codec is asked for exactly count RGB rows, and a short decode fails.
            if (TIFFReadEncodedStrip(m_file->handle(), tstrip_t(s), rgb.data(), rgbBytes * count) < rgbBytes * count)
                return false;
        } else {
            if (!ReadSampleStrip(s, samples.data()))
                return false;
            for (int r = 0; r < count; ++r) {
                const uchar *in = samples.data() + sampleBytes * r;
                uchar *out = rgb.data() + rgbBytes * r;
                // A grey sample goes into all three channels. A bitmap pixel x is bit 7 - x % 8 of
                // byte x / 8 (pixel 10 is bit 5 of byte 1), and a set bit gives 0 while a clear
                // bit gives 255.
                for (int x = 0; x < width; ++x, out += 3)
                    out[0] = out[1] = out[2] = kind == TRowKind::Grey                ? in[x]
                                               : ((in[x >> 3] >> (7 - (x & 7))) & 1) ? uchar(0)
                                                                                     : uchar(255);
            }
        }
        // Returning false from the callback stops decoding, and the method then reports a failure.
        if (!rows(row, count, rgb.data(), qsizetype(rgbBytes)))
            return false;
    }
    return true;
}

// libtiff hands the rational tag out as a float, in the page's own unit, which is not converted.
double TFaxTiffReader::XResolution() const
{
    float value = 0;
    return m_file && TIFFGetField(m_file->handle(), TIFFTAG_XRESOLUTION, &value) ? double(value) : 0.0;
}

double TFaxTiffReader::YResolution() const
{
    float value = 0;
    return m_file && TIFFGetField(m_file->handle(), TIFFTAG_YRESOLUTION, &value) ? double(value) : 0.0;
}

bool TFaxTiffReader::RawG4Page(QByteArray &data, int &width, int &height) const
{
    TIFF *tif = m_file ? m_file->handle() : nullptr;
    if (!tif || TIFFIsTiled(tif) || TIFFNumberOfStrips(tif) != 1)
        return false;
    // The fill order and the G4 options start at the values they must have, so a page that leaves
    // those tags out passes; every other tag must be present with the exact value.
    uint16_t compression = 0, bits = 0, samples = 0, photometric = 0, fillOrder = FILLORDER_MSB2LSB;
    uint32_t w = 0, h = 0, options = 0;
    if (!TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression) || compression != COMPRESSION_CCITTFAX4 ||
        !TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) || bits != 1 ||
        !TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) || samples != 1 ||
        !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_MINISWHITE ||
        !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) || w == 0 || h == 0 ||
        w > 65535 || h > 1000000)
        return false;
    TIFFGetField(tif, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetField(tif, TIFFTAG_GROUP4OPTIONS, &options);
    if (fillOrder != FILLORDER_MSB2LSB || options != 0)
        return false;
    // With a single strip, only the first 64-bit byte count matters; an empty strip, or one above
    // the page cap, is refused before the buffer is sized.
    uint64_t *counts = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts || counts[0] == 0 ||
        counts[0] > uint64_t(kMaxPageBytes))
        return false;
    data.resize(qsizetype(counts[0]));
    // On a short read, width and height are left untouched, but data keeps its new size and
    // whatever was read.
    if (TIFFReadRawStrip(tif, 0, data.data(), tmsize_t(data.size())) != tmsize_t(data.size()))
        return false;
    width = int(w);
    height = int(h);
    return true;
}
