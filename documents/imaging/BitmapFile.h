#pragma once

#include <QImage>
#include <QString>

// Page bitmaps between steps are BMP files.
class TBitmapFile
{
public:
    // Any picture the loader knows; a null image when it cannot be read.
    static QImage Load(const QString &path);
    // Writes a BMP file in one step: a failure leaves an existing file as it was.
    static bool Save(const QImage &bitmap, const QString &path);
};
