/*
 * Opens an uncompressed 24-bit BMP after checking its headers against the file's size, then serves
 * rows by reading chunks of up to 32 stored rows on demand. BottomUpRow maps a row counted from
 * the bottom to its stored position, which depends on whether the file is stored top-down. It
 * widens that row into one of eight rotating 32-bit buffers. A failed read does not stop the
 * reader: the rows come white and Failed reports it.
 */
#include "documents/imaging/BmpRowReader.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Little-endian fields, as BMP stores them.
quint32 u32(const uchar *p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 u16(const uchar *p) { return quint16(p[0] | p[1] << 8); }

constexpr qint64 kFileHeader = 14;
constexpr quint32 kInfoHeader = 40; // BITMAPINFOHEADER; later headers only add fields
constexpr int kMaxSide = 1 << 16;

} // namespace

bool TBmpRowReader::Open(const QString &path)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const qint64 size = m_file.size();
    uchar head[kFileHeader + kInfoHeader];
    // The file must hold both headers whole.
    if (size < qint64(sizeof head) || m_file.read(reinterpret_cast<char *>(head), sizeof head) != qint64(sizeof head))
        return false;
    const uchar *info = head + kFileHeader;
    // Requires "BM", an info header of at least 40 bytes, one plane, 24 bits per pixel and no
    // compression.
    if (head[0] != 'B' || head[1] != 'M' || u32(info) < kInfoHeader || u16(info + 12) != 1 || u16(info + 14) != 24 ||
        u32(info + 16) != 0 /* BI_RGB */)
        return false;
    const auto width = qint32(u32(info + 4));
    const auto height = qint32(u32(info + 8));
    // A negative height marks a top-down file; either way, each side is at most 65536.
    if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
        return false;
    m_width = width;
    m_height = height < 0 ? -height : height;
    m_topDown = height < 0;
    // Rows are padded to four bytes: a width of 5 takes 15 bytes, stored in 16.
    m_stride = (qint64(width) * 3 + 3) / 4 * 4;
    m_pixelsOffset = u32(head + 10);
    // The pixels must start after the headers, and every row must lie inside the file.
    if (m_pixelsOffset < kFileHeader + u32(info) || m_pixelsOffset + m_stride * m_height > size)
        return false;
    for (std::vector<quint32> &buffer : m_rows)
        buffer.assign(size_t(width), 0);
    // A reopened reader must not serve the previous file's rows.
    m_chunkFirst = m_chunkRows = 0;
    m_failed = false;
    return true;
}

const uchar *TBmpRowReader::storedRow(int stored)
{
    if (stored < m_chunkFirst || stored >= m_chunkFirst + m_chunkRows) {
        // The rows are read in the order they are asked for: upwards in a bottom-up file.
        const int first = m_topDown ? std::max(0, stored - kChunkRows + 1) : stored;
        const int rows = m_topDown ? stored - first + 1 : std::min(kChunkRows, m_height - stored);
        // One spare byte: rows are widened four bytes at a time.
        m_chunk.resize(size_t(m_stride) * size_t(rows) + 1);
        const qint64 bytes = m_stride * rows;
        // On a failed read the chunk is still recorded, filled white, so its rows are not read
        // again.
        if (!m_file.seek(m_pixelsOffset + m_stride * first) ||
            m_file.read(reinterpret_cast<char *>(m_chunk.data()), bytes) != bytes) {
            m_failed = true;
            std::fill(m_chunk.begin(), m_chunk.end(), uchar(0xff));
        }
        m_chunkFirst = first;
        m_chunkRows = rows;
    }
    return m_chunk.data() + m_stride * (stored - m_chunkFirst);
}

const quint32 *TBmpRowReader::BottomUpRow(int row)
{
    // In a top-down file, row 0 from the bottom is stored last.
    const uchar *in = storedRow(m_topDown ? m_height - 1 - row : row);
    // Eight buffers in turn: row 9 reuses row 1's buffer.
    quint32 *out = m_rows[row % kRowsKept].data();
    // Four bytes at a time, the fourth one the next pixel's blue, overwritten.
    for (int x = 0; x < m_width; ++x, in += 3) {
        quint32 bgr;
        std::memcpy(&bgr, in, 4);
        // The fourth byte loaded is replaced by 0xff. For the last pixel of a row it is padding,
        // or the chunk's spare byte.
        out[x] = 0xff000000u | qFromLittleEndian(bgr);
    }
    return out;
}
