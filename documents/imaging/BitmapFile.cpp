#include "documents/imaging/BitmapFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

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

// A 24-bit picture as a BMP file: rows bottom up, blue-green-red, each padded to four bytes.
bool writeRgb888(const QImage &bitmap, QFile &file)
{
    const int width = bitmap.width(), height = bitmap.height();
    const qint64 stride = (qint64(width) * 3 + 3) / 4 * 4;
    const qint64 pixels = stride * height;
    if (54 + pixels > 0x7fffffff)
        return false;
    uchar header[54] = {'B', 'M'};
    put32(header + 2, quint32(54 + pixels));
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, quint32(width));
    put32(header + 22, quint32(height));
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 34, quint32(pixels));
    put32(header + 38, quint32(bitmap.dotsPerMeterX()));
    put32(header + 42, quint32(bitmap.dotsPerMeterY()));
    if (file.write(reinterpret_cast<const char *>(header), sizeof header) != qint64(sizeof header))
        return false;
    constexpr int RowsPerWrite = 64;
    std::vector<uchar> rows(size_t(stride) * RowsPerWrite, 0);
    for (int done = 0; done < height;) {
        const int count = std::min(RowsPerWrite, height - done);
        for (int k = 0; k < count; ++k) {
            const uchar *in = bitmap.constScanLine(height - 1 - (done + k));
            uchar *out = rows.data() + size_t(stride) * k;
            for (int x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        if (file.write(reinterpret_cast<const char *>(rows.data()), stride * count) != stride * count)
            return false;
        done += count;
    }
    return true;
}

} // namespace

QImage TBitmapFile::Load(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.read();
}

bool TBitmapFile::Save(const QImage &bitmap, const QString &path)
{
    if (bitmap.isNull())
        return false;
    // Written beside the target and renamed over it, so a failure leaves an existing file as it
    // was. Page files are passed on at once, not kept: they are not forced to the disk first.
    const QFileInfo target(path);
    QFile file;
    for (int attempt = 0; attempt < 16 && !file.isOpen(); ++attempt) {
        file.setFileName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
                         QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".part"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !file.exists())
            return false;
    }
    if (!file.isOpen())
        return false;
    if (target.exists())
        file.setPermissions(QFile::permissions(path));
    const bool written =
        bitmap.format() == QImage::Format_RGB888 ? writeRgb888(bitmap, file) : bitmap.save(&file, "BMP");
    const bool complete = written && file.flush() && file.error() == QFileDevice::NoError;
    file.close();
    if (!complete ||
        std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(file.fileName());
        return false;
    }
    return true;
}
