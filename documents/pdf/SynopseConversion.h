#pragma once

#include <QString>

// The fax preview's PDF: one A4 page per TIFF page, each a JPEG picture of the page.
class TSynopseConversion
{
public:
    static constexpr double A4WidthPt = 595.28;
    static constexpr double A4HeightPt = 841.89;

    // 1 when the PDF was written, -1 on any error; an existing PDF is replaced only on success.
    static int ConvertTiff2PDF(const QString &TiffName, const QString &PDFName, int Compression);
};
