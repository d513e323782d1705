#pragma once

#include "commons_clients/imaging/BlackWhiteConversion.h"

#include <QImage>

#include <vector>

// The dithering kinds 1 to 8 of TBlackWhiteConversion one row at a time, for pages that are read
// and written row by row. Rows come from the bottom row up, as the kinds count them; each row is
// 32-bit pixels (blue, green, red, unused byte) and becomes one Format_Mono row, set bit white.
class TRowDitherer
{
public:
    // kind 1 to 8; random is drawn only by kinds 2 and 8, one number per pixel in row order.
    TRowDitherer(int width, int kind, const TRandomByte &random);

    // Rows taken together by DitherBand.
    static constexpr int kBand = 8;

    void DitherRow(const QRgb *pixels, uchar *monoRow);
    // The next two rows, lower first; the same result as two DitherRow calls, faster.
    void DitherRows(const QRgb *lower, const QRgb *upper, uchar *lowerRow, uchar *upperRow);
    // The next kBand rows, lowest first; the same result as kBand DitherRow calls, faster still.
    void DitherBand(const QRgb *const *rows, uchar *const *monoRows);

private:
    void thresholdRow(const QRgb *pixels, uchar *monoRow);
    void diffuseRow(const QRgb *pixels, uchar *monoRow);

    int m_width;
    int m_kind;
    TRandomByte m_random;
    int m_row = 0;
    int m_matrixSize = 1;
    std::vector<std::vector<quint8>> m_thresholds; // per matrix row, the threshold of every column
    std::vector<quint8> m_lum, m_white, m_lumUpper, m_whiteUpper;
    std::vector<int> m_error; // errors carried into the next row
    // DitherBand's work rows: luminance of row k from column 2k on, the pixels by step, white bits by step.
    std::vector<quint8> m_bandLum;
    std::vector<qint16> m_bandColumns;
    std::vector<quint8> m_bandBits;
};
