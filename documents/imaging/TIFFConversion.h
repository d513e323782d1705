#pragma once

#include "documents/imaging/PageList.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// Fax TIFF files: multi-page, 1-bit, CCITT Group 4, 204 dots per inch across and 98 or 196 lines per
// inch. Pages travel between steps as BMP files, or printed pages in the printer's TIFF (TPageList); in
// memory a fax page is a 1-bit QImage whose palette index 0 is black and 1 white, while in the file a
// set bit is black (min-is-white).
class TTIFFConversion
{
public:
    static constexpr int FaxWidth = 1728;
    static constexpr int FaxResX = 204;
    static constexpr int FaxResYNormal = 98;
    static constexpr int FaxResYFine = 196;
    static constexpr double FaxPageWidthInches = 8.470588235294;
    static constexpr double FaxPageHeightInches = 11.22448979592;
    static constexpr int PdfToolTimeoutMs = 30000;
    static inline const QString Tiff2PdfProgram = QStringLiteral("/usr/bin/tiff2pdf");

    // Writes the pages as one fax TIFF (an existing target is replaced only once the new file is
    // complete). Returns 1; a target that cannot be created or a page file that cannot be loaded or
    // written throws EImageError; a printed page still in its TIFF that cannot be decoded is left
    // out. Pages lying on their side (1728 lines tall, not 1728 wide) are turned upright and saved
    // back.
    static int ConvertFaxBMPToTIFF(const TPageList &bmpFiles, const QString &tiffFilename, int ditheringType,
                                   int yResolution, int xResolution, const QString &software = QString(),
                                   const QString &description = QString());
    // A drawn grey page (rows top first, a byte a pixel) as ConvertFaxBMPToTIFF makes it with
    // `ditheringType`: 1-bit rows, top first, a set bit black. Only for the kinds that leave such a
    // page as it is when it comes back (1 and 3 to 7); false for the others.
    static bool DitherGreyPage(const uchar *grey, int width, int height, int ditheringType, QByteArray &rows);
    // Saves every page as BMPDir/BMPPrefix + page number (three digits at least) + ".bmp".
    // 1, or -1 at the first page that cannot be read (pages saved before it stay).
    static int ConvertFaxTIFFToBMP(const QString &TIFFFilename, const QString &BMPDir, const QString &BMPPrefix);
    // The page (from 1) as a 1-bit bitmap; a null image when there is no such readable page.
    static QImage GetFaxTIFFAsBitmap(const QString &TIFFFilename, int PageNr);

    static int GetTIFFResX(const QString &TIFFFilename);
    static int GetTIFFResY(const QString &TIFFFilename);
    static int GetTIFFMaxLength(const QString &TIFFFilename);
    static int GetTIFFPageCount(const QString &TIFFFilename);

    // Joins the files' pages in list order, at the first file's resolution; pages of another resolution
    // are resampled to it. 1 when written, -1 on failure (also when a source cannot be read).
    static int MergeTIFFFiles(const QStringList &TIFFFileList, const QString &MergedTIFFFilename);
    // Rewrite the file in place; they throw EImageError when it cannot be read or written. 0.
    static int SetTIFFRes(const QString &TIFFFilename, int ResX, int ResY);
    static int SetMinHeight(const QString &TIFFFilename, int MinHeight);

    static QString CopyAsTempFile(const QString &fileName);
    static void RotateBMP(const QString &bmpFilename, bool AutoRotate);

    // Printer pages (any compression, JPEG included) to 24-bit BMP files beside the TIFF (1.bmp, 2.bmp,
    // ...). The number of pages; -1 for an empty name or a page that cannot be read (then no page file
    // stays and the list is empty).
    static int ConvertTIFFJpegToBMPFiles(const QString &tiffFileName, QStringList &bmpFileList);
    // The printer's pages fitted to the fax page, as ConvertTIFFJpegToBMPFiles and PrepareBmpListFax
    // make them, except that pages already drawn at the fax size (JPEG colour, black-and-white or
    // grey) stay in the TIFF until the fax writer decodes them. The TIFF must stay while the pages
    // are used.
    static TPageList PrinterPagesForFax(const QString &tiffFileName, double yResolution, double xResolution,
                                        double width, double height, bool isLowResolution);
    // Fits printer pages to the fax page of width x height inches at the given resolutions.
    static bool PrepareBmpListFax(const QStringList &bmpList, double yResolution, double xResolution, double width,
                                  double height, bool isLowResolution);

    // Page pixels as rows top first, (width + 7) / 8 bytes each, a set bit black, padding bits clear.
    static QByteArray GetBitmapImageBuffer(const QImage &bitmap);
    // The reverse; rowLength may exceed the row's bytes. setBitIsBlack false for min-is-black data.
    static QImage SetImageBuffer(const QByteArray &imgbuffer, int width, int height, int rowLength,
                                 bool setBitIsBlack = true);

    // Stamps a watermark picture (".JPG", ".TIF"/".TIFF" first page, or any picture the loader knows)
    // onto the page file; white is transparent. The page stays in colour so that the TIFF writer
    // dithers it as configured. Writes DestBMPFilename, or over the page file when that is empty.
    static bool AddWaterMark(const QString &SourceBMPFilename, const QString &WMFilename,
                             const QString &DestBMPFilename = QString());
    // Both 24-bit (Format_RGB888), else EConvertError "Bitmaps must be 24 bit". False without overlap.
    static bool Alpha_Blend(QImage &Src, const QImage &Watermark, int X, int Y, int Alpha,
                            bool watermarkTransparent = true);

    // PDF through the external tool; 1 when it wrote the PDF, -1 otherwise. The given TIFF is left as is.
    static int ConvertTIFFToPDF(const QString &TIFFFilename, const QString &PDFFilename,
                                const QString &sCmd = Tiff2PdfProgram, int timeoutMs = PdfToolTimeoutMs);
    // PDF written in-process, JPEG page images at quality Compression; 1 or -1.
    static int ConvertTiffToPDFSynopse(const QString &TiffName, const QString &PDFName, int Compression);

    // Resolution arithmetic of the PDF export: the copy's new resolutions and minimum page height.
    struct TPdfGeometry
    {
        int newX = 0;
        int newY = 0;
        int minHeight = 0;
    };
    static TPdfGeometry PdfGeometry(int resX, int resY, int tallest);
};
