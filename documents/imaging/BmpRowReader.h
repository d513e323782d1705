#pragma once

#include <QFile>
#include <QString>

#include <vector>

// Reads the rows of an uncompressed 24-bit BMP file straight from the file, a few dozen rows at a
// time, without decoding the picture into an image first or mapping the whole file. Other BMP kinds
// are not opened; callers load them the general way.
class TBmpRowReader
{
public:
    // False when the file is not a complete uncompressed 24-bit BMP.
    bool Open(const QString &path);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Rows that stay valid together: a row read stays valid while the next kRowsKept - 1 are read.
    static constexpr int kRowsKept = 8;

    // Row counted from the bottom row of the picture, as 32-bit pixels (blue, green, red, 0xff).
    const quint32 *BottomUpRow(int row);
    // True once a row could not be read (the file shrank); such rows come white.
    bool Failed() const { return m_failed; }

private:
    static constexpr int kChunkRows = 32;
    const uchar *storedRow(int stored);

    QFile m_file;
    std::vector<uchar> m_chunk; // rows m_chunkFirst.. as stored in the file
    int m_chunkFirst = 0;
    int m_chunkRows = 0;
    bool m_failed = false;
    qint64 m_pixelsOffset = 0;
    qint64 m_stride = 0;
    bool m_topDown = false;
    int m_width = 0;
    int m_height = 0;
    std::vector<quint32> m_rows[kRowsKept];
};
