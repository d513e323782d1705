#pragma once

#include "documents/imaging/FaxTiffReader.h"

#include <QString>

#include <vector>

// Reads the rows of a printer TIFF's black-and-white or grey page from the bottom row up, the
// order in which the dithering takes them, decoding one strip at a time, so that the page is
// never held whole; or those of a grey page just drawn, still in memory. Rows come as 32-bit
// pixels (blue, green, red, 0xff), the pixels libtiff's RGBA interface gives.
class TTiffPageRowReader
{
public:
    // False when the page (from 0) is not a bitmap or grey page.
    bool Open(const QString &tiff, int page);
    // A grey page in memory (rows top first, a byte a pixel), which must outlive the reading.
    void OpenGrey(const uchar *grey, int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Rows that stay valid together: a row read stays valid while the next kRowsKept - 1 are read.
    static constexpr int kRowsKept = 8;

    // Row counted from the bottom row of the picture.
    const quint32 *BottomUpRow(int row);
    // True once a strip could not be decoded; its rows come white.
    bool Failed() const { return m_failed; }

private:
    void prepareRows();
    // Row `top` (counted from the top) of the file's page, its strip decoded when it is not yet.
    const uchar *stripRow(int top);

    TFaxTiffReader m_reader;
    TFaxTiffReader::TRowKind m_kind = TFaxTiffReader::TRowKind::None;
    int m_width = 0;
    int m_height = 0;
    int m_rowsPerStrip = 0;
    qsizetype m_sampleBytes = 0;
    const uchar *m_grey = nullptr; // a page in memory instead of the file's strips
    std::vector<uchar> m_strip;    // samples of strip m_stripIndex
    int m_stripIndex = -1;
    int m_nextSlot = 0;
    std::vector<quint32> m_rows[kRowsKept];
    bool m_failed = false;
};
