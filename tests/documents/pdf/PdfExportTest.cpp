/*
 * Exercises the fax-to-PDF conversions end to end. Helpers build a multi-page fax TIFF in a
 * sandbox from generated bitmap pages, run an export, then inspect the PDF with the pdfinfo and
 * pdfimages command-line tools. One test pins the page geometry computed for the external tool.
 * The others check the in-process JPEG export with its document info, the external-tool export to
 * A4, and that each failing run reports -1 and leaves behind both the earlier PDF and no stray
 * files. The tools must be installed under /usr/bin.
 */
#include "documents/imaging/BitmapFile.h"
#include "documents/imaging/TIFFConversion.h"
#include "tests/common/FaxTestPages.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Writes one 1728-pixel-wide pattern bitmap per page, joins them into name.tif and deletes the
// bitmaps so only the TIFF stays in the sandbox; the file counts checked later rely on that.
QString faxFile(const qvtest::Sandbox &box, const QString &name, int pages, int height, int yRes)
{
    QStringList files;
    for (int i = 0; i < pages; ++i) {
        files << box.path(QString("%1-%2.bmp").arg(name).arg(i));
        TBitmapFile::Save(faxtest::patternPage(1728, height, i), files.last());
    }
    const QString tiff = box.path(name + ".tif");
    // A result of 1 means success; a failure is recorded, but the TIFF path is still returned, so
    // the caller's own checks fail next.
    EXPECT_EQ(TTIFFConversion::ConvertFaxBMPToTIFF(files, tiff, 0, yRes, 204), 1);
    for (const QString &f : files)
        QFile::remove(f);
    return tiff;
}

QString pdfinfo(const QString &pdf) { return faxtest::runTool("/usr/bin/pdfinfo", {pdf}); }

// The page sizes pdfinfo reports, one per page.
QStringList pageSizes(const QString &pdf)
{
    // With -f 1 -l 999, pdfinfo prints a "Page N size" line for each page up to page 999, not just
    // one size for the first page.
    const QString info = faxtest::runTool("/usr/bin/pdfinfo", {"-f", "1", "-l", "999", pdf});
    QStringList sizes;
    for (const auto &m : QRegularExpression("Page +\\d+ size: +([^\\n]+)").globalMatch(info))
        sizes << m.captured(1).trimmed();
    return sizes;
}

} // namespace

TEST(PdfExport, GeometryOfTheExternalTool)
{
    struct Case
    {
        int resX, resY, tallest, newX, newY, minHeight;
    };
    // Each row gives the input resolutions and tallest page height, then the three expected
    // results; the last row differs from the first only in a taller page, and all three results
    // grow with it (209 to 267, 201 to 257, 2350 to 3005).
    const Case cases[] = {
        {204, 196, 2200, 209, 201, 2350},
        {204, 98, 1100, 209, 100, 1169},
        {-1, -1, 2200, 205, 205, 2397},
        {204, 196, 3000, 267, 257, 3005},
    };
    for (const Case &c : cases) {
        const auto g = TTIFFConversion::PdfGeometry(c.resX, c.resY, c.tallest);
        EXPECT_EQ(g.newX, c.newX) << c.resY << " " << c.tallest;
        EXPECT_EQ(g.newY, c.newY) << c.resY << " " << c.tallest;
        EXPECT_EQ(g.minHeight, c.minHeight) << c.resY << " " << c.tallest;
    }
}

TEST(PdfExport, InProcessPdfHasA4JpegPagesAndTheDocumentInfo)
{
    qvtest::Sandbox box;
    const QString tiff = faxFile(box, "three", 3, 2200, 196);
    const QString pdf = box.path("preview.pdf");
    // The stale content shows that a successful export replaces the file, and lets the failing
    // calls below prove they leave it alone.
    qvtest::writeFile(pdf, "old");
    ASSERT_EQ(TTIFFConversion::ConvertTiffToPDFSynopse(tiff, pdf, 50), 1);

    const QString info = pdfinfo(pdf);
    EXPECT_TRUE(info.contains(QRegularExpression("Pages: +3\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Author: +Quorvane\\n")));
    EXPECT_TRUE(info.contains(QRegularExpression("Creator: +Dravik Quorvane\\n")));
    EXPECT_TRUE(info.contains(QRegularExpression("Title: +Fax document\\n")));
    EXPECT_TRUE(info.contains(QRegularExpression("Subject: +Fax\\n")));
    EXPECT_FALSE(info.contains("Syntax Error"));
    EXPECT_EQ(pageSizes(pdf), QStringList(3, "595.28 x 841.89 pts (A4)"));

    const QString images = faxtest::runTool("/usr/bin/pdfimages", {"-list", pdf});
    // pdfimages -list begins with a header line and a line of dashes; mid(2) drops them, leaving
    // one row per image, so three pages must give three rows.
    const QStringList rows = images.split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_EQ(rows.size(), 3) << images.toStdString();
    for (const QString &row : rows) {
        EXPECT_TRUE(row.contains(" jpeg ")) << row.toStdString();
        // Each page image keeps the source bitmap's 1728 x 2200 pixel size.
        EXPECT_TRUE(row.contains(" 1728  2200 ")) << row.toStdString();
    }

    // A lower quality gives a smaller file; a source that cannot be read keeps the old PDF.
    ASSERT_EQ(TTIFFConversion::ConvertTiffToPDFSynopse(tiff, box.path("low.pdf"), 5), 1);
    EXPECT_LT(QFileInfo(box.path("low.pdf")).size(), QFileInfo(pdf).size());
    const QByteArray before = qvtest::readFile(pdf);
    // A few bytes that cannot be decoded as a fax image, so the reader must fail.
    qvtest::writeFile(box.path("bad.tif"), "II*\0garbage");
    EXPECT_EQ(TTIFFConversion::ConvertTiffToPDFSynopse(box.path("bad.tif"), pdf, 50), -1);
    EXPECT_EQ(TTIFFConversion::ConvertTiffToPDFSynopse(box.path("none.tif"), pdf, 50), -1);
    // Neither a broken nor a missing source may touch the PDF written earlier.
    EXPECT_EQ(qvtest::readFile(pdf), before);
}

TEST(PdfExport, Tiff2PdfMakesA4PagesAndLeavesTheSourceAlone)
{
    qvtest::Sandbox box;
    struct Case
    {
        int pages, height, yRes;
    };
    // Two pages at 98 lines, one at 196, and one page taller than 2200 rows; every page must still
    // come out A4.
    for (const Case &c : {Case{2, 1100, 98}, Case{1, 2200, 196}, Case{1, 3000, 196}}) {
        SCOPED_TRACE(c.yRes);
        const QString tiff = faxFile(box, QString("fax%1").arg(c.height), c.pages, c.height, c.yRes);
        const QByteArray source = qvtest::readFile(tiff);
        const QString pdf = box.path(QString("fax%1.pdf").arg(c.height));
        ASSERT_EQ(TTIFFConversion::ConvertTIFFToPDF(tiff, pdf), 1);
        const QStringList sizes = pageSizes(pdf);
        ASSERT_EQ(sizes.size(), c.pages);
        for (const QString &size : sizes) {
            // tiff2pdf rounds to whole points; an A4 page is 595.28 x 841.89.
            const QStringList parts = size.split(' ');
            EXPECT_NEAR(parts.value(0).toDouble(), 595.28, 1.5) << size.toStdString();
            EXPECT_NEAR(parts.value(2).toDouble(), 841.89, 1.5) << size.toStdString();
        }
        const QString info = pdfinfo(pdf);
        EXPECT_TRUE(info.contains(QRegularExpression("Author: +Quorvane\\n"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression("Title: +Fax\\n")));
        // The conversion must not rewrite its input TIFF.
        EXPECT_EQ(qvtest::readFile(tiff), source);
    }
    // Only the source files and the PDFs remain: no copies, no half-written output.
    const QStringList left = QDir(box.root()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : left)
        EXPECT_TRUE(name.endsWith(".pdf") || name.endsWith(".tif")) << name.toStdString();
    EXPECT_EQ(left.filter("~").size(), 0);
    // Three TIFFs plus three PDFs make six; faxFile already removed its bitmaps, so any extra file
    // is a leftover of a conversion run.
    EXPECT_EQ(left.size(), 6);
}

TEST(PdfExport, ToolFailuresAreReportedAndLeaveNoPdf)
{
    qvtest::Sandbox box;
    const QString tiff = faxFile(box, "f", 1, 1100, 98);
    const QString slow = box.path("slow.sh");
    // A script that outlives any short limit, so only killing it can end the run.
    qvtest::writeFile(slow, "#!/bin/sh\nexec sleep 30\n");
    QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString pdf = box.path("out.pdf");
    qvtest::writeFile(pdf, "previous");

    // The third argument replaces the conversion tool; each of these fails in its own way and must
    // yield -1.
    EXPECT_EQ(TTIFFConversion::ConvertTIFFToPDF(tiff, pdf, "/bin/false"), -1);     // non-zero exit
    EXPECT_EQ(TTIFFConversion::ConvertTIFFToPDF(tiff, pdf, "/bin/true"), -1);      // no output
    EXPECT_EQ(TTIFFConversion::ConvertTIFFToPDF(tiff, pdf, box.path("none")), -1); // does not start
    EXPECT_EQ(TTIFFConversion::ConvertTIFFToPDF(tiff, pdf, slow, 300), -1);        // killed after its time
    EXPECT_EQ(TTIFFConversion::ConvertTIFFToPDF(box.path("missing.tif"), pdf), -1);
    qvtest::writeFile(box.path("bad.tif"), "not a tiff");
    EXPECT_EQ(TTIFFConversion::ConvertTIFFToPDF(box.path("bad.tif"), pdf), -1);
    // All six failing calls leave the old PDF byte for byte.
    EXPECT_EQ(qvtest::readFile(pdf), "previous");

    const QStringList left = QDir(box.root()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.filter("~").size(), 0) << left.join(' ').toStdString();
    // No name may contain "~" or ".part", so neither backup copies nor partly written outputs may
    // remain.
    EXPECT_EQ(left.filter(".part").size(), 0) << left.join(' ').toStdString();
}
