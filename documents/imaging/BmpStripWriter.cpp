/*
 * Writes a 24-bit bottom-up BMP into a hidden temporary file beside the target, then renames it
 * over the target. Open writes the 54-byte header, and WriteRows takes strips of top-down RGB rows
 * in any order. Each strip is turned to blue-green-red, padded, reversed and written at its
 * bottom-up place. Commit renames the file only when every step succeeded; a writer destroyed
 * before that removes the temporary file. OpenBeside and RenameOver are also used alone by
 * TBitmapFile::Save.
 */
#include "documents/imaging/BmpStripWriter.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

namespace {

// 14 bytes of file header and 40 of info header.
constexpr qint64 kHeaderBytes = 54;

void put16(uchar *at, quint16 value)
{
    at[0] = uchar(value);
    at[1] = uchar(value >> 8);
}

void put32(uchar *at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uchar(value >> (8 * i));
}

// RGB to the file's blue-green-red; built for the vector units the machine has.
__attribute__((target_clones("avx2", "ssse3", "default"))) void swapRedAndBlue(const uchar *__restrict in,
                                                                               uchar *__restrict out, int pixels)
{
    // A byte swap of the first and third channel of each pixel.
    for (int x = 0; x < pixels; ++x) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
    }
}

} // namespace

TBmpStripWriter::~TBmpStripWriter()
{
    // Still open means never committed: the unfinished temporary file goes.
    if (m_file.isOpen()) {
        m_file.close();
        QFile::remove(m_file.fileName());
    }
}

bool TBmpStripWriter::Open(const QString &path, int width, int height, int dotsPerMeterX, int dotsPerMeterY)
{
    m_stride = (qint64(width) * 3 + 3) / 4 * 4;
    const qint64 pixels = m_stride * height;
    // The file size must fit a signed 32-bit field: a width of 1000 takes 3000 bytes per row.
    if (width <= 0 || height <= 0 || kHeaderBytes + pixels > 0x7fffffff)
        return false;
    m_target = path;
    m_width = width;
    m_height = height;
    if (!OpenBeside(m_file, path))
        return false;
    // Fields not set stay zero, no compression among them; a positive height means bottom-up rows.
    uchar header[kHeaderBytes] = {'B', 'M'};
    put32(header + 2, quint32(kHeaderBytes + pixels));
    put32(header + 10, quint32(kHeaderBytes));
    put32(header + 14, 40);
    put32(header + 18, quint32(width));
    put32(header + 22, quint32(height));
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 34, quint32(pixels));
    put32(header + 38, quint32(dotsPerMeterX));
    put32(header + 42, quint32(dotsPerMeterY));
    m_failed = m_file.write(reinterpret_cast<const char *>(header), kHeaderBytes) != kHeaderBytes;
    return !m_failed;
}

bool TBmpStripWriter::WriteRows(int firstRow, int count, const uchar *rgb, qsizetype stride)
{
    // Refused after any failure, before Open, or for rows outside the picture.
    if (m_failed || !m_file.isOpen() || firstRow < 0 || count <= 0 || firstRow + count > m_height)
        return false;
    // The strip's last row is the lowest in the file: the strip lands as one block, rows reversed.
    m_rows.resize(size_t(m_stride) * size_t(count));
    const qint64 pixelBytes = qint64(m_width) * 3;
    // Buffer row k is source row count - 1 - k, with the padding zeroed.
    for (int k = 0; k < count; ++k) {
        uchar *out = m_rows.data() + size_t(m_stride) * size_t(k);
        swapRedAndBlue(rgb + stride * (count - 1 - k), out, m_width);
        std::fill(out + pixelBytes, out + m_stride, uchar(0));
    }
    const qint64 bytes = m_stride * count;
    // With a height of 150, the strip of rows 128-149 lands right after the header, and rows 0-63
    // land 86 rows further on.
    m_failed = !m_file.seek(kHeaderBytes + m_stride * (m_height - firstRow - count)) ||
               m_file.write(reinterpret_cast<const char *>(m_rows.data()), bytes) != bytes;
    return !m_failed;
}

// False if never opened; otherwise RenameOver either renames the file or removes it.
bool TBmpStripWriter::Commit() { return m_file.isOpen() && RenameOver(m_file, m_target, !m_failed); }

bool TBmpStripWriter::OpenBeside(QFile &file, const QString &target)
{
    const QFileInfo info(target);
    // NewOnly fails on an existing name. A name that exists is a collision and gets a new random
    // name, up to 16 tries; a failure on a free name ends the attempt.
    for (int attempt = 0; attempt < 16 && !file.isOpen(); ++attempt) {
        file.setFileName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
                         QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".part"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered) && !file.exists())
            return false;
    }
    if (!file.isOpen())
        return false;
    // The new file takes an existing target's permissions, so the rename keeps them.
    if (info.exists())
        file.setPermissions(QFile::permissions(target));
    return true;
}

bool TBmpStripWriter::RenameOver(QFile &file, const QString &target, bool complete)
{
    // Complete only if the caller says so, the flush succeeds and no error was recorded.
    complete = complete && file.flush() && file.error() == QFileDevice::NoError;
    file.close();
    // An incomplete file or a failed rename removes the temporary file; the target is then
    // untouched.
    if (!complete ||
        std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(file.fileName());
        return false;
    }
    return true;
}
