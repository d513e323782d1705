#include "documents/imaging/BmpRowReader.h"

#include <QtEndian>

#include <cstring>

namespace {

quint32 u32(const uchar *p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 u16(const uchar *p) { return quint16(p[0] | p[1] << 8); }

constexpr qint64 kFileHeader = 14;
constexpr quint32 kInfoHeader = 40; // BITMAPINFOHEADER; later headers only add fields
constexpr int kMaxSide = 1 << 16;

} // namespace

bool TBmpRowReader::Open(const QString &path)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = m_file.size();
    if (size < kFileHeader + kInfoHeader)
        return false;
    m_bytes = m_file.map(0, size);
    if (!m_bytes) {
        m_data = m_file.readAll();
        if (m_data.size() != size)
            return false;
        m_bytes = reinterpret_cast<const uchar *>(m_data.constData());
    }
    const uchar *info = m_bytes + kFileHeader;
    if (m_bytes[0] != 'B' || m_bytes[1] != 'M' || u32(info) < kInfoHeader || u16(info + 12) != 1 ||
        u16(info + 14) != 24 || u32(info + 16) != 0 /* BI_RGB */)
        return false;
    const auto width = qint32(u32(info + 4));
    const auto height = qint32(u32(info + 8));
    if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
        return false;
    m_width = width;
    m_height = height < 0 ? -height : height;
    m_topDown = height < 0;
    m_stride = (qint64(width) * 3 + 3) / 4 * 4;
    m_pixelsOffset = u32(m_bytes + 10);
    if (m_pixelsOffset < kFileHeader + u32(info) || m_pixelsOffset + m_stride * m_height > size)
        return false;
    for (std::vector<quint32> &buffer : m_rows)
        buffer.assign(size_t(width), 0);
    return true;
}

const quint32 *TBmpRowReader::BottomUpRow(int row)
{
    const int stored = m_topDown ? m_height - 1 - row : row;
    const uchar *in = m_bytes + m_pixelsOffset + m_stride * stored;
    quint32 *out = m_rows[row % kRowsKept].data();
    // Four bytes at a time, the fourth one the next pixel's blue, overwritten; the last pixel
    // alone, as it may end the file.
    const int last = m_width - 1;
    for (int x = 0; x < last; ++x, in += 3) {
        quint32 bgr;
        std::memcpy(&bgr, in, 4);
        out[x] = 0xff000000u | qFromLittleEndian(bgr);
    }
    out[last] = 0xff000000u | quint32(in[2]) << 16 | quint32(in[1]) << 8 | in[0];
    return out;
}
