#include "documents/imaging/BitmapFile.h"

#include <QImageReader>
#include <QSaveFile>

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
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && bitmap.save(&file, "BMP") && file.commit();
}
