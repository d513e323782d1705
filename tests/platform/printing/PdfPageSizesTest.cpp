#include "platform/printing/PdfPageSizes.h"

#include "tests/common/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString kPpd = QStringLiteral(QV_SOURCE_DIR "/data/ppd/QuorvaneClientPrinter.ppd");

TEST(PdfPageSizes, PaperComesFromTheOptionsElseTheDescriptionsDefault)
{
    EXPECT_EQ(PdfPageSizes::PaperOf(kPpd, {"orientation-requested=3"}), QSizeF(595, 842));
    EXPECT_EQ(PdfPageSizes::PaperOf(kPpd, {"orientation-requested=4", "PageSize=Letter"}), QSizeF(612, 792));
    EXPECT_EQ(PdfPageSizes::PaperOf(kPpd, {"media=Legal"}), QSizeF(612, 1008));
    EXPECT_FALSE(PdfPageSizes::PaperOf(kPpd, {"PageSize=Tabloid"}));
    EXPECT_FALSE(PdfPageSizes::PaperOf(QStringLiteral("/nonexistent.ppd"), {}));
}

// Only a document the page filter would pass through unchanged is drawn without it: every doubt
// keeps the filter.
TEST(PdfPageSizes, OnlyUprightPagesOfThePaperWithNothingToRewritePass)
{
    const QSizeF a4(595, 842);
    const struct
    {
        const char *what;
        QByteArray pages; // the page objects
        bool passes;
    } cases[] = {
        {"A4 pages", "<</Type/Page/MediaBox[0 0 595 842]>>\n<</Type/Page/MediaBox [ 0 0 595 842 ] /Rotate 0>>", true},
        {"a box within a point, as office programs write it",
         "<</Type/Page/Parent 4 0 R/MediaBox[0 0 595.303937007874 841.889763779528]/Contents 2 0 R>>", true},
        {"a box inherited from the page tree", "<</Type/Pages/MediaBox[0 0 595 842]/Kids[3 0 R]>>\n<</Type/Page>>",
         true},
        {"a crop box of the paper", "<</Type/Page/MediaBox[0 0 595 842]/CropBox[0 0 595 842]>>", true},
        {"one Letter page among A4 pages", "<</Type/Page/MediaBox[0 0 595 842]>>\n<</Type/Page/MediaBox[0 0 612 792]>>",
         false},
        {"a landscape page", "<</Type/Page/MediaBox[0 0 842 595]>>", false},
        {"a turned page", "<</Type/Page/MediaBox[0 0 595 842]/Rotate 90>>", false},
        {"a turn kept elsewhere", "<</Type/Page/MediaBox[0 0 595 842]/Rotate 12 0 R>>", false},
        {"a smaller crop box", "<</Type/Page/MediaBox[0 0 595 842]/CropBox[10 10 500 800]>>", false},
        {"a box kept elsewhere", "<</Type/Page/MediaBox 7 0 R>>", false},
        {"no box at all", "<</Type/Page>>", false},
        {"empty annotation lists, in place or by reference",
         "<</Type/Page/MediaBox[0 0 595 842]/Annots[ ]>>\n<</Type/Page/MediaBox[0 0 595 842]/Annots 11 0 R>>\n"
         "endobj\n11 0 obj\n[ ]",
         true},
        {"annotations", "<</Type/Page/MediaBox[0 0 595 842]/Annots[9 0 R]>>", false},
        {"annotations by reference", "<</Type/Page/MediaBox[0 0 595 842]/Annots 11 0 R>>\nendobj\n11 0 obj\n[9 0 R]",
         false},
        {"annotations by a reference to nothing", "<</Type/Page/MediaBox[0 0 595 842]/Annots 11 0 R>>", false},
        {"form fields", "<</Type/Catalog/AcroForm 8 0 R>>\n<</Type/Page/MediaBox[0 0 595 842]>>", false},
        {"pages in compressed object streams", "<</Type/ObjStm/N 3/First 20>>\n<</Type/Page/MediaBox[0 0 595 842]>>",
         false},
    };
    qvtest::Sandbox sandbox;
    for (const auto &c : cases) {
        const QString pdf = sandbox.path(QStringLiteral("case.pdf"));
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("%PDF-1.4\n1 0 obj\n" + c.pages + "\nendobj\n%%EOF\n");
        file.close();
        EXPECT_EQ(PdfPageSizes::PagesAreThePaper(pdf, a4), c.passes) << c.what;
    }
    const QString text = sandbox.path(QStringLiteral("not.pdf"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("/MediaBox[0 0 595 842]\n");
    file.close();
    EXPECT_FALSE(PdfPageSizes::PagesAreThePaper(text, a4));
    EXPECT_FALSE(PdfPageSizes::PagesAreThePaper(sandbox.path(QStringLiteral("missing.pdf")), a4));
}

} // namespace
