#pragma once

#include "platform/printing/PrinterPageSetup.h"

#include <QString>
#include <QStringList>

// Turns a document file into something the printer's render path reads (PDF or PostScript):
// PDF and PostScript stay as they are, pictures and plain text become PDF pages, office documents
// and RTF go through LibreOffice. Other types have no print path.
class TCaptureDocument
{
public:
    static constexpr int NoAssociation = -1155;
    static constexpr int OfficeTimeoutMs = 300000;

    enum TKind { dkPrintable, dkPicture, dkText, dkOffice, dkUnsupported };
    static TKind KindOf(const QString &file);
    // The MIME types of every file type with a print path (office types also without LibreOffice).
    static QStringList ConvertedMimeTypes();

    // 0 with `printable` set (a new file in `workFolder` when one was made, `madeFile` true);
    // NoAssociation for a type without a print path (also office files when LibreOffice is not
    // installed); -1 when the file cannot be read or converted. Text is laid out on the paper and
    // in the orientation of `page`.
    static int Prepare(const QString &file, const QString &workFolder, QString &printable, bool &madeFile,
                       QString &error, const TPrinterPageSetup &page = {});

    // Plain text (UTF-8) as PDF pages of `page`, with a text layer that reads back as the text.
    // Needs the GUI library's fonts (a QGuiApplication).
    static bool TextToPdf(const QString &file, const QString &pdf, const TPrinterPageSetup &page);

    // The LibreOffice program, empty when none is installed.
    static QString OfficeProgram();
};
