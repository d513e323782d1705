/*
 * Builds the preview PDF, one A4 page per TIFF page. Each page picture is JPEG-encoded with
 * Compression as the quality and stretched over the whole page. QSaveFile writes to a temporary
 * file and replaces PDFName only on commit. Every early return lets the unsaved file be discarded,
 * so a failed run leaves any existing PDF untouched.
 */
#include "documents/pdf/SynopseConversion.h"

#include "documents/imaging/FaxTiffReader.h"
#include "documents/pdf/JpegEncoder.h"
#include "documents/pdf/PdfWriter.h"

#include <QSaveFile>

int TSynopseConversion::ConvertTiff2PDF(const QString &TiffName, const QString &PDFName, int Compression)
{
    TFaxTiffReader reader;
    if (!reader.Open(TiffName) || reader.PageCount() <= 0)
        return -1;
    QSaveFile file(PDFName);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    TPdfWriter pdf(&file, {QStringLiteral("Quorvane"), QStringLiteral("Dravik Quorvane"),
                           QStringLiteral("Fax document"), QStringLiteral("Fax")});
    int index = 0;
    // Reads a page before asking NextPage whether another follows.
    do {
        QImage page;
        // Fax pages decode directly; anything else through the general colour reader.
        if (!reader.ReadPage(page) && !reader.ReadColourPage(page))
            return -1;
        const bool grey = page.depth() == 1 || page.isGrayscale();
        const QByteArray jpeg = TJpegEncoder::Encode(page, Compression);
        // Images are named image0, image1 and so on, one per page.
        if (!pdf.AddJpegPage(jpeg, page.width(), page.height(), grey, "image" + QString::number(index), A4WidthPt,
                             A4HeightPt))
            return -1;
        ++index;
    } while (reader.NextPage());
    // Commits only when Finish succeeded, which needs at least one page.
    return pdf.Finish() && file.commit() ? 1 : -1;
}
