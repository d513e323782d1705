#include "platform/printing/JpegPageEncoder.h"

#include "platform/printing/CaptureRenderer.h"
#include "platform/system/MemoryTiff.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/printing/JpegErrorManager.h"
#include <jpeglib.h>

namespace {

constexpr int kQuality = 85;

// Widens rows of a bitmap or grey map into RGB rows, pixel for pixel as the colour page would be.
void widenRows(TJpegPageEncoder::TKind kind, uint32_t width, const char *in, char *out, uint32_t rows)
{
    const qint64 inRow = TJpegPageEncoder::RowBytes(kind, width);
    const size_t outRow = size_t(width) * 3;
    if (kind == TJpegPageEncoder::TKind::Grey) {
        for (uint32_t r = 0; r < rows; ++r) {
            const auto *grey = reinterpret_cast<const uchar *>(in + r * inRow);
            char *rgb = out + r * outRow;
            for (uint32_t x = 0; x < width; ++x, rgb += 3)
                rgb[0] = rgb[1] = rgb[2] = char(grey[x]);
        }
        return;
    }
    // Eight pixels at a time from a table: each byte of the bitmap gives 24 bytes of RGB.
    static const std::array<std::array<char, 24>, 256> eight = [] {
        std::array<std::array<char, 24>, 256> table{};
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                for (int c = 0; c < 3; ++c)
                    table[size_t(byte)][size_t(bit * 3 + c)] = (byte & (0x80 >> bit)) ? char(0) : char(255);
        return table;
    }();
    const uint32_t whole = width / 8;
    const uint32_t rest = width % 8;
    for (uint32_t r = 0; r < rows; ++r) {
        const auto *bits = reinterpret_cast<const uchar *>(in + r * inRow);
        char *rgb = out + r * outRow;
        for (uint32_t b = 0; b < whole; ++b, rgb += 24)
            std::memcpy(rgb, eight[bits[b]].data(), 24);
        if (rest)
            std::memcpy(rgb, eight[bits[whole]].data(), rest * 3);
    }
}

// Bitmap rows as grey rows: a set bit black (0), a clear one white (255).
void bitmapToGrey(const char *in, uint32_t width, char *out, uint32_t rows)
{
    static const std::array<std::array<char, 8>, 256> eight = [] {
        std::array<std::array<char, 8>, 256> table{};
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                table[size_t(byte)][size_t(bit)] = (byte & (0x80 >> bit)) ? char(0) : char(255);
        return table;
    }();
    const qint64 inRow = TJpegPageEncoder::RowBytes(TJpegPageEncoder::TKind::Bitmap, width);
    for (uint32_t r = 0; r < rows; ++r) {
        const auto *bits = reinterpret_cast<const uchar *>(in + r * inRow);
        char *grey = out + size_t(r) * width;
        for (uint32_t b = 0; b < width / 8; ++b, grey += 8)
            std::memcpy(grey, eight[bits[b]].data(), 8);
        if (width % 8)
            std::memcpy(grey, eight[bits[width / 8]].data(), width % 8);
    }
}

void setSent(JQUANT_TBL *table, boolean sent)
{
    if (table)
        table->sent_table = sent;
}

void setSent(JHUFF_TBL *table, boolean sent)
{
    if (table)
        table->sent_table = sent;
}

// libjpeg set up as libtiff's codec sets it up for a YCbCr page of RGB rows (tif_jpeg.c:
// JPEGSetupEncode, prepare_JPEGTables, JPEGPreEncode), but for raw YCbCr planes in.
struct TRawCompressor
{
    jpeg_compress_struct info{};
    TJpegErrorManager errors{};
    bool created = false;
    unsigned char *out = nullptr; // what the last step wrote
    unsigned long outSize = 0;

    TRawCompressor() { info.err = errors.Install(); }
    ~TRawCompressor()
    {
        if (created)
            jpeg_destroy_compress(&info);
        std::free(out);
    }

    // Fresh output for the next step (libjpeg allocates it).
    void newOutput()
    {
        std::free(out);
        out = nullptr;
        outSize = 0;
        jpeg_mem_dest(&info, &out, &outSize);
    }

    // The page's JPEGTables: quantisation and Huffman tables 0 and 1, nothing else.
    void writeTables()
    {
        info.in_color_space = JCS_UNKNOWN;
        info.input_components = 1;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, kQuality, FALSE);
        jpeg_suppress_tables(&info, TRUE);
        for (int t = 0; t < 2; ++t) {
            setSent(info.quant_tbl_ptrs[t], FALSE);
            setSent(info.dc_huff_tbl_ptrs[t], FALSE);
            setSent(info.ac_huff_tbl_ptrs[t], FALSE);
        }
        newOutput();
        jpeg_write_tables(&info);
    }

    // One strip of grey rows (`rows` of `width` bytes) as a JPEG picture without tables.
    void writeStrip(const char *grey, uint32_t width, uint32_t rows, const char *neutral)
    {
        info.image_width = width;
        info.image_height = rows;
        info.input_components = 3;
        info.in_color_space = JCS_YCbCr;
        jpeg_set_colorspace(&info, JCS_YCbCr);
        info.comp_info[0].h_samp_factor = 2;
        info.comp_info[0].v_samp_factor = 2;
        info.write_JFIF_header = FALSE;
        info.write_Adobe_marker = FALSE;
        jpeg_set_quality(&info, kQuality, FALSE);
        for (int t = 0; t < 2; ++t) {
            setSent(info.quant_tbl_ptrs[t], TRUE);
            setSent(info.dc_huff_tbl_ptrs[t], TRUE);
            setSent(info.ac_huff_tbl_ptrs[t], TRUE);
        }
        info.optimize_coding = FALSE;
        info.raw_data_in = TRUE;
        newOutput();
        jpeg_start_compress(&info, FALSE);
        // Whole rows of blocks, 16 dots high; rows below the strip repeat its last one, as libjpeg
        // pads RGB rows.
        JSAMPROW y[16], cb[8];
        for (JSAMPROW &row : cb)
            row = reinterpret_cast<JSAMPROW>(const_cast<char *>(neutral));
        JSAMPARRAY planes[3] = {y, cb, cb};
        for (uint32_t top = 0; top < rows; top += 16) {
            for (uint32_t k = 0; k < 16; ++k)
                y[k] =
                    reinterpret_cast<JSAMPROW>(const_cast<char *>(grey) + size_t(std::min(top + k, rows - 1)) * width);
            jpeg_write_raw_data(&info, planes, 16);
        }
        jpeg_finish_compress(&info);
    }
};

// The strips of a grey page into `tiff`, and its tables; false on any libjpeg error. Nothing here
// may need destroying when libjpeg jumps back.
bool compressGrey(TRawCompressor &compressor, TIFF *tiff, const char *pixels, TJpegPageEncoder::TKind kind,
                  uint32_t width, uint32_t height, char *rows, const char *neutral)
{
    if (setjmp(compressor.errors.escape))
        return false;
    jpeg_create_compress(&compressor.info);
    compressor.created = true;
    compressor.writeTables();
    TIFFSetField(tiff, TIFFTAG_JPEGTABLES, uint32_t(compressor.outSize), compressor.out);
    const qint64 rowBytes = TJpegPageEncoder::RowBytes(kind, width);
    for (uint32_t row = 0, strip = 0; row < height; row += TJpegPageEncoder::RowsPerStrip, ++strip) {
        const uint32_t count = std::min<uint32_t>(TJpegPageEncoder::RowsPerStrip, height - row);
        const char *grey = pixels + rowBytes * row;
        if (kind == TJpegPageEncoder::TKind::Bitmap) {
            bitmapToGrey(grey, width, rows, count);
            grey = rows;
        }
        compressor.writeStrip(grey, width, count, neutral);
        if (TIFFWriteRawStrip(tiff, strip, compressor.out, tmsize_t(compressor.outSize)) !=
            tmsize_t(compressor.outSize))
            return false;
    }
    return true;
}

} // namespace

qint64 TJpegPageEncoder::RowBytes(TKind kind, uint32_t width)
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

void TJpegPageEncoder::SetPageTags(TIFF *out, uint32_t width, uint32_t height)
{
    TIFFSetField(out, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(out, TIFFTAG_JPEGQUALITY, kQuality);
    TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, RowsPerStrip);
    TIFFSetField(out, TIFFTAG_XRESOLUTION, double(TCaptureRenderer::ResolutionX));
    TIFFSetField(out, TIFFTAG_YRESOLUTION, double(TCaptureRenderer::ResolutionY));
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

QByteArray TJpegPageEncoder::Encode(const char *pixels, TKind kind, uint32_t width, uint32_t height)
{
    // The planes go in whole blocks of 16 dots: other widths take the way through RGB.
    if (kind != TKind::Colour && width % 16 == 0)
        return encodeGrey(pixels, kind, width, height);
    return encodeRgb(pixels, kind, width, height);
}

QByteArray TJpegPageEncoder::encodeRgb(const char *pixels, TKind kind, uint32_t width, uint32_t height)
{
    const std::unique_ptr<TMemoryTiff> file = TMemoryTiff::Create();
    if (!file)
        return QByteArray();
    TIFF *tiff = file->handle();
    SetPageTags(tiff, width, height);
    const qint64 rowBytes = RowBytes(kind, width);
    const size_t rgbRowBytes = size_t(width) * 3;
    if (kind != TKind::Colour)
        m_rows.resize(rgbRowBytes * RowsPerStrip);
    for (uint32_t row = 0, strip = 0; row < height; row += RowsPerStrip, ++strip) {
        const uint32_t rows = std::min<uint32_t>(RowsPerStrip, height - row);
        const char *in = pixels + rowBytes * row;
        // The codec only reads the rows it is given.
        char *data = const_cast<char *>(in);
        if (kind != TKind::Colour) {
            widenRows(kind, width, in, m_rows.data(), rows);
            data = m_rows.data();
        }
        if (TIFFWriteEncodedStrip(tiff, strip, data, tmsize_t(rows * rgbRowBytes)) < 0)
            return QByteArray();
    }
    if (!TIFFWriteDirectory(tiff) || !file->Close())
        return QByteArray();
    return file->bytes();
}

QByteArray TJpegPageEncoder::encodeGrey(const char *pixels, TKind kind, uint32_t width, uint32_t height)
{
    const std::unique_ptr<TMemoryTiff> file = TMemoryTiff::Create();
    if (!file)
        return QByteArray();
    TIFF *tiff = file->handle();
    SetPageTags(tiff, width, height);
    // What libtiff's codec puts there for a YCbCr page of 8-bit samples.
    float referenceBlackWhite[6] = {0, 255, 128, 255, 128, 255};
    TIFFSetField(tiff, TIFFTAG_REFERENCEBLACKWHITE, referenceBlackWhite);
    if (kind == TKind::Bitmap)
        m_rows.resize(size_t(width) * RowsPerStrip);
    // Cb and Cr of grey rows, downsampled to half the width.
    const std::vector<char> neutral(width / 2, char(128));
    TRawCompressor compressor;
    if (!compressGrey(compressor, tiff, pixels, kind, width, height, m_rows.data(), neutral.data()) ||
        !TIFFWriteDirectory(tiff) || !file->Close())
        return QByteArray();
    return file->bytes();
}
