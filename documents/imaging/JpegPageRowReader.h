#pragma once

#include "documents/imaging/FaxTiffReader.h"

#include <QFile>
#include <QString>

#include <memory>
#include <vector>

// Reads the rows of a printer TIFF's JPEG colour page from the bottom row up, the order in which
// the dithering takes them, one strip at a time: each strip is a JPEG picture of its own, so the
// strips are decoded last first and the page is never held whole. The strips are read from where
// TFaxTiffReader::JpegColourStrips() found them and go straight to libjpeg, which writes the
// dithering's pixel layout itself; the pixels are those libtiff's codec gives (the same library,
// set up alike).
class TJpegPageRowReader
{
public:
    TJpegPageRowReader();
    ~TJpegPageRowReader();
    TJpegPageRowReader(const TJpegPageRowReader &) = delete;
    TJpegPageRowReader &operator=(const TJpegPageRowReader &) = delete;

    // False when the file cannot be opened or the strips are shorter than kRowsKept rows.
    bool Open(const QString &tiff, const TFaxTiffReader::TJpegStrips &strips);

    int Width() const { return m_strips.width; }
    int Height() const { return m_strips.height; }

    // Rows that stay valid together, as TBmpRowReader keeps them: the strip being read and the one
    // below it are kept, and strips are no shorter than this.
    static constexpr int kRowsKept = 8;

    // Row counted from the bottom row of the picture, as 32-bit pixels (blue, green, red, 0xff).
    const quint32 *BottomUpRow(int row);
    // True once a strip could not be read or decoded; its rows come white.
    bool Failed() const { return m_failed; }

private:
    struct TDecoder;
    bool decodeStrip(int strip, quint32 *pixels, int rows);

    QFile m_file;
    TFaxTiffReader::TJpegStrips m_strips;
    std::unique_ptr<TDecoder> m_decoder;
    std::vector<uchar> m_raw;
    // Two strips of pixels: the one being read and the one decoded before it (the rows below).
    std::unique_ptr<quint32[]> m_pixels[2]; // each written whole before it is read
    int m_stripIndex[2] = {-1, -1};
    bool m_failed = false;
};
