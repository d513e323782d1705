#pragma once

#include "documents/imaging/TiffFile.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Walks the pages of a fax TIFF and decodes each into a 1-bit page (index 0 black, 1 white).
class TFaxTiffReader
{
public:
    bool Open(const QString &path);
    bool IsOpen() const { return m_file != nullptr; }
    int PageCount() const;
    // Moves to the page (from 0); false when there is none.
    bool SetPage(int index);
    bool NextPage();

    // Decodes the current page; false with lastError() when it is not a readable 1-bit page.
    bool ReadPage(QImage &page);
    // Decodes the current page, whatever its kind and compression (JPEG included), through libtiff's
    // RGBA interface into a 24-bit picture, top row first.
    bool ReadColourPage(QImage &page);
    // Receives decoded rows: `count` rows from `firstRow` (top row 0), `stride` bytes apart.
    using TColourRows = std::function<bool(int firstRow, int count, const uchar *rgb, qsizetype stride)>;
    // The pages that can be read a strip at a time, without the RGBA raster: JPEG colour pages as
    // the fax printer writes them (YCbCr, contiguous strips), and pages of one sample, 1 bit
    // (black and white) or 8 bits (grey), in strips of any compression libtiff decodes.
    enum class TRowKind { None, JpegColour, Bitmap, Grey };
    // The current page's kind, size and rows per strip (the last strip may be shorter).
    TRowKind RowKind(int &width, int &height, int &rowsPerStrip);
    // Decodes the current page strip by strip when it is of a row kind, handing each strip's rows
    // on as RGB888 rows, the pixels libtiff's RGBA interface gives; false for any other page, when
    // a strip cannot be decoded or `rows` returns false.
    bool ReadColourRows(const TColourRows &rows);
    // One strip (from 0) of a bitmap or grey page as its samples: a bitmap row (width + 7) / 8
    // bytes with a set bit black, a grey row one byte a pixel with 0 black. `out` must hold the
    // strip's rows; false when the strip cannot be decoded.
    bool ReadSampleStrip(int strip, uchar *out);
    // The current page's size and rows per strip when it is such a JPEG colour page (every strip
    // then a JPEG picture of its own, of that many rows, the last one shorter), its strips set up to
    // decode as RGB rows; false for any other page.
    bool JpegColourLayout(int &width, int &height, int &rowsPerStrip);
    // Where the strips of such a page lie in the file, and the JPEG tables they leave out: what
    // decoding them needs without libtiff.
    struct TJpegStrips
    {
        int width = 0;
        int height = 0;
        int rowsPerStrip = 0;
        QByteArray tables;
        std::vector<quint64> offsets;
        std::vector<quint64> sizes;
    };
    bool JpegColourStrips(TJpegStrips &strips);
    // Resolution tags of the current page; 0 when missing.
    double XResolution() const;
    double YResolution() const;

    // The current page's compressed data, when it is a single-strip G4 page (min-is-white, first
    // bit most significant, no options) that a writer can take over without decoding.
    bool RawG4Page(QByteArray &data, int &width, int &height) const;

    QString lastError() const { return m_error; }
    TTiffFile *file() const { return m_file.get(); }

private:
    std::unique_ptr<TTiffFile> m_file;
    QString m_error;
};
