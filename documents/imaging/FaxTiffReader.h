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
    // Receives decoded rows: `count` RGB888 rows from `firstRow` (top row 0), `stride` bytes apart.
    using TColourRows = std::function<bool(int firstRow, int count, const uchar *rgb, qsizetype stride)>;
    // Decodes the current page strip by strip when it is a JPEG colour page as the fax printer
    // writes them (YCbCr, contiguous strips), handing each strip's rows on as they are decoded;
    // false for any other page, when a strip cannot be decoded or `rows` returns false.
    bool ReadJpegColourRows(const TColourRows &rows);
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
