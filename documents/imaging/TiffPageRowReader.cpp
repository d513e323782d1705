/*
 * Serves a page's rows bottom-first as 32-bit pixels, from either a TIFF page or a grey buffer in
 * memory. Open or OpenGrey sets the width, height, bytes per row and source, then prepareRows
 * resets the strip cache and sizes a ring of row buffers. BottomUpRow turns the bottom-based index
 * into a top-based row and takes its bytes from the buffer or from stripRow. It then expands them
 * into the next ring slot.
 */
#include "documents/imaging/TiffPageRowReader.h"

#include <algorithm>

bool TTiffPageRowReader::Open(const QString &tiff, int page)
{
    using TRowKind = TFaxTiffReader::TRowKind;
    m_kind = TRowKind::None;
    // Cleared so that a grey buffer from an earlier OpenGrey is not read instead of this file.
    m_grey = nullptr;
    if (!m_reader.Open(tiff) || !m_reader.SetPage(page))
        return false;
    m_kind = m_reader.RowKind(m_width, m_height, m_rowsPerStrip);
    if (m_kind != TRowKind::Bitmap && m_kind != TRowKind::Grey)
        return false;
    m_sampleBytes = m_kind == TRowKind::Bitmap ? (m_width + 7) / 8 : m_width;
    m_strip.resize(size_t(m_sampleBytes) * size_t(m_rowsPerStrip));
    prepareRows();
    return true;
}

void TTiffPageRowReader::OpenGrey(const uchar *grey, int width, int height)
{
    m_kind = TFaxTiffReader::TRowKind::Grey;
    m_grey = grey;
    m_width = width;
    m_height = height;
    m_sampleBytes = width;
    prepareRows();
}

void TTiffPageRowReader::prepareRows()
{
    // A strip index of -1 forces the first stripRow call to decode.
    m_stripIndex = -1;
    m_nextSlot = 0;
    for (std::vector<quint32> &row : m_rows)
        row.resize(size_t(m_width));
    m_failed = false;
}

const quint32 *TTiffPageRowReader::BottomUpRow(int row)
{
    const int top = m_height - 1 - row;
    const uchar *in = m_grey ? m_grey + m_sampleBytes * top : stripRow(top);
    std::vector<quint32> &out = m_rows[m_nextSlot];
    m_nextSlot = (m_nextSlot + 1) % kRowsKept;
    if (m_kind == TFaxTiffReader::TRowKind::Grey) {
        for (int x = 0; x < m_width; ++x)
            out[size_t(x)] = 0xff000000u | quint32(in[x]) * 0x010101u;
    } else {
        for (int x = 0; x < m_width; ++x)
            out[size_t(x)] = ((in[x >> 3] >> (7 - (x & 7))) & 1) ? 0xff000000u : 0xffffffffu;
    }
    return out.data();
}

const uchar *TTiffPageRowReader::stripRow(int top)
{
    // With 16 rows per strip, top row 37 lies in strip 2, five rows in. The strip is decoded only
    // when the index changes, so reading the rows in order decodes each strip once.
    const int strip = top / m_rowsPerStrip;
    if (strip != m_stripIndex) {
        m_stripIndex = strip;
        if (!m_reader.ReadSampleStrip(strip, m_strip.data())) {
            m_failed = true;
            // White: no bit set, every grey at its brightest.
            std::fill(m_strip.begin(), m_strip.end(), m_kind == TFaxTiffReader::TRowKind::Bitmap ? 0 : 0xff);
        }
    }
    return m_strip.data() + m_sampleBytes * (top - strip * m_rowsPerStrip);
}
