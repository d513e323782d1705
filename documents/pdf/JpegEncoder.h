#pragma once

#include <QByteArray>
#include <QImage>

// Baseline JPEG through libjpeg: grey pictures as one component, all others as RGB.
class TJpegEncoder
{
public:
    // Quality 1 to 100 (values outside are clamped); an empty array when encoding failed.
    static QByteArray Encode(const QImage &image, int quality);
};
