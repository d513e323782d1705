#pragma once

#include "platform/system/ProcessRunner.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <cstring>
#include <tiffio.h>
#include <vector>

namespace faxtest {

// A 1-bit page (index 0 black, 1 white) with a pattern that differs by seed: a frame, bars at
// seed-dependent rows and a diagonal, so turned, shifted or swapped pages are told apart.
inline QImage patternPage(int width, int height, int seed)
{
    QImage page(width, height, QImage::Format_Mono);
    page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    page.fill(1);
    for (int x = 0; x < width; ++x) {
        page.setPixel(x, 0, 0);
        page.setPixel(x, height - 1, 0);
    }
    for (int y = 0; y < height; ++y) {
        page.setPixel(0, y, 0);
        page.setPixel(width - 1, y, 0);
        page.setPixel((y * 7 + seed * 13) % width, y, 0);
    }
    for (int bar = 0; bar < 4; ++bar) {
        const int y = (seed * 37 + bar * 101) % height;
        for (int x = width / 4; x < width / 2 + seed % 50; ++x)
            page.setPixel(x, y, 0);
    }
    return page;
}

// Same picture, pixel for pixel, whatever the formats and palettes.
inline bool samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row)
        if (std::memcmp(x.constScanLine(row), y.constScanLine(row), size_t(x.width()) * 4) != 0)
            return false;
    return true;
}

// Writes a one-page TIFF as other programs might: rows top first, tightly packed.
struct RawPage
{
    int width = 8, height = 8, bits = 1, samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t compression = COMPRESSION_NONE;
    float xRes = 204, yRes = 196;
    bool withResolution = true;
    std::vector<uint8_t> data; // rows top first; empty: all zero
};

inline bool writeRawTiff(const QString &path, const std::vector<RawPage> &pages)
{
    TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif)
        return false;
    for (const RawPage &p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(p.bits));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(p.samples));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(p.height));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        if (p.withResolution) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.xRes);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.yRes);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        if (p.compression == COMPRESSION_JPEG)
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
        const size_t rowBytes = (size_t(p.width) * p.bits * p.samples + 7) / 8;
        std::vector<uint8_t> data = p.data;
        data.resize(rowBytes * p.height);
        if (TIFFWriteEncodedStrip(tif, 0, data.data(), tmsize_t(data.size())) < 0 || !TIFFWriteDirectory(tif)) {
            TIFFClose(tif);
            return false;
        }
    }
    TIFFClose(tif);
    return true;
}

// Bits per pixel stored in a BMP file's header (the loader widens 24-bit files to 32).
inline int bmpBits(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = file.read(30);
    return head.size() < 30 ? -1 : uchar(head[28]) | (uchar(head[29]) << 8);
}

inline QString runTool(const QString &program, const QStringList &arguments)
{
    // An office suite's first start with a fresh profile can take minutes on a busy machine.
    const TProcessResult r = TProcessRunner::Run(program, arguments, 240000);
    return QString::fromLocal8Bit(r.standardOutput + r.standardError);
}

} // namespace faxtest
