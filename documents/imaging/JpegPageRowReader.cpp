/*
 * Serves the rows of one JPEG-compressed TIFF page as 32-bit BGRA pixels, decoding a strip only
 * when a row in it is first asked for. Open checks the strip layout, opens the file unbuffered and
 * loads the page's shared tables into one libjpeg decompressor that every strip then reuses.
 * BottomUpRow maps a row to its strip and keeps two decoded strips in m_pixels. decodeStrip reads
 * the strip's bytes into m_raw and decodes them into a slot. libjpeg errors longjmp back to the
 * setjmp in the calling method.
 */
#include "documents/imaging/JpegPageRowReader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include "platform/printing/JpegErrorManager.h"
#include <jpeglib.h>

#if !defined(JCS_ALPHA_EXTENSIONS)
#error "libjpeg-turbo's pixel layouts (JCS_EXT_BGRA) are needed"
#endif

// created records whether jpeg_create_decompress ran, so the destructor never destroys a struct
// that was never set up.
struct TJpegPageRowReader::TDecoder
{
    jpeg_decompress_struct info{};
    TJpegErrorManager errors{};
    bool created = false;

    ~TDecoder()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

TJpegPageRowReader::TJpegPageRowReader() = default;
TJpegPageRowReader::~TJpegPageRowReader() = default;

bool TJpegPageRowReader::Open(const QString &tiff, const TFaxTiffReader::TJpegStrips &strips)
{
    m_decoder.reset();
    m_strips = strips;
    // Strips of at least kRowsKept rows let the two kept slots hold any band; 100 rows at 8 per
    // strip need 13 offsets.
    if (m_strips.rowsPerStrip < kRowsKept || m_strips.width <= 0 || m_strips.height <= 0 ||
        m_strips.offsets.size() * size_t(m_strips.rowsPerStrip) < size_t(m_strips.height) ||
        m_strips.sizes.size() < m_strips.offsets.size())
        return false;
    m_file.setFileName(tiff);
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    auto decoder = std::make_unique<TDecoder>();
    decoder->info.err = decoder->errors.Install();
    // Reached again with a nonzero value when libjpeg fails during creation or table reading; the
    // unique_ptr then frees the decoder.
    if (setjmp(decoder->errors.escape))
        return false;
    jpeg_create_decompress(&decoder->info);
    decoder->created = true;
    // The page's Huffman and quantisation tables, which its strips leave out.
    if (!m_strips.tables.isEmpty()) {
        jpeg_mem_src(&decoder->info, reinterpret_cast<const unsigned char *>(m_strips.tables.constData()),
                     static_cast<unsigned long>(m_strips.tables.size()));
        // FALSE accepts a tables-only stream, whose tables stay in info for every strip decoded
        // later.
        jpeg_read_header(&decoder->info, FALSE);
    }
    m_decoder = std::move(decoder);
    for (int i = 0; i < 2; ++i) {
        m_pixels[i].reset(new quint32[size_t(m_strips.width) * size_t(m_strips.rowsPerStrip)]);
        m_stripIndex[i] = -1;
    }
    m_failed = false;
    return true;
}

bool TJpegPageRowReader::decodeStrip(int strip, quint32 *pixels, int rows)
{
    const quint64 size = m_strips.sizes[size_t(strip)];
    // An empty strip, or one over 64 MiB, counts as undecodable.
    if (size == 0 || size > (64u << 20))
        return false;
    m_raw.resize(size_t(size));
    if (!m_file.seek(qint64(m_strips.offsets[size_t(strip)])) ||
        m_file.read(reinterpret_cast<char *>(m_raw.data()), qint64(size)) != qint64(size))
        return false;
    const int width = m_strips.width;
    jpeg_decompress_struct &info = m_decoder->info;
    // Set per call, because the jump target must be a frame that is still live when libjpeg fails.
    if (setjmp(m_decoder->errors.escape)) {
        jpeg_abort_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, m_raw.data(), static_cast<unsigned long>(size));
    // As libtiff's codec decodes a YCbCr strip into RGB.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.num_components != 3 || int(info.image_width) != width ||
        int(info.image_height) < rows || info.comp_info[1].h_samp_factor != 1 || info.comp_info[1].v_samp_factor != 1 ||
        info.comp_info[2].h_samp_factor != 1 || info.comp_info[2].v_samp_factor != 1) {
        jpeg_abort_decompress(&info);
        return false;
    }
    info.jpeg_color_space = JCS_YCbCr;
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    while (int(info.output_scanline) < rows) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels + size_t(info.output_scanline) * size_t(width));
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Aborting leaves the loaded tables and any undecoded lines behind and readies info for the
    // next strip.
    jpeg_abort_decompress(&info);
    return true;
}

const quint32 *TJpegPageRowReader::BottomUpRow(int row)
{
    const int perStrip = m_strips.rowsPerStrip;
    // With height 100 and 8 rows per strip, row 0 gives top 99 and strip 12.
    const int top = m_strips.height - 1 - row;
    const int strip = top / perStrip;
    // Rows go upwards, so the strip decoded before this one is the one below it.
    int slot = m_stripIndex[0] == strip ? 0 : m_stripIndex[1] == strip ? 1 : -1;
    if (slot < 0) {
        // Keeps strip + 1, the strip below, so a band that crosses the strip border still has
        // both.
        slot = m_stripIndex[0] == strip + 1 ? 1 : 0;
        const int rows = std::min(perStrip, m_strips.height - strip * perStrip);
        quint32 *pixels = m_pixels[slot].get();
        if (!m_decoder || !decodeStrip(strip, pixels, rows)) {
            m_failed = true;
            // A failed strip reads as white and is still recorded, so it is not decoded again.
            std::fill(pixels, pixels + size_t(m_strips.width) * size_t(rows), 0xffffffffu);
        }
        m_stripIndex[slot] = strip;
    }
    // Top 99 in strip 12 is row 3 of its slot.
    return m_pixels[slot].get() + size_t(top - strip * perStrip) * size_t(m_strips.width);
}
