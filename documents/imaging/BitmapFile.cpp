/*
 * Reads images as stored and writes BMP files through a temporary file beside the target, which is
 * renamed over it only when complete. RGB888 images are streamed in strips through
 * TBmpStripWriter; other formats are encoded by QImage into the temporary file.
 */
#include "documents/imaging/BitmapFile.h"

#include "documents/imaging/BmpStripWriter.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>

QImage TBitmapFile::Load(const QString &path)
{
    QImageReader reader(path);
    // Pixels come as stored: orientation metadata is not applied.
    reader.setAutoTransform(false);
    return reader.read();
}

bool TBitmapFile::Save(const QImage &bitmap, const QString &path)
{
    if (bitmap.isNull())
        return false;
    if (bitmap.format() == QImage::Format_RGB888) {
        TBmpStripWriter writer;
        if (!writer.Open(path, bitmap.width(), bitmap.height(), bitmap.dotsPerMeterX(), bitmap.dotsPerMeterY()))
            return false;
        // A height of 150 is written as rows 0-63, 64-127 and 128-149 (22 rows).
        constexpr int RowsPerWrite = 64;
        for (int row = 0; row < bitmap.height(); row += RowsPerWrite)
            if (!writer.WriteRows(row, std::min(RowsPerWrite, bitmap.height() - row), bitmap.constScanLine(row),
                                  bitmap.bytesPerLine()))
                return false;
        return writer.Commit();
    }
    QFile file;
    if (!TBmpStripWriter::OpenBeside(file, path))
        return false;
    // A failed save removes the temporary file and leaves the target untouched.
    return TBmpStripWriter::RenameOver(file, path, bitmap.save(&file, "BMP"));
}
