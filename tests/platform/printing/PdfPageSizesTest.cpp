/*
 * Tests PdfPageSizes, which reads a paper size from a printer description for a set of options and
 * decides whether every page of a PDF is upright and of that paper with nothing a page filter
 * would change. The fixtures are hand-built PDFs from pdfOf, some rewritten by qpdf into object
 * streams. Beyond well-formed documents, the tests cover a non-PDF file, a missing file, a named
 * pipe, documents cut short, a file shortened while it is read, and a cross-reference stream that
 * inflates to 256 MiB, where peak memory is measured. Every case of doubt is expected to answer
 * false.
 */
#include "platform/printing/PdfPageSizes.h"

#include "tests/common/ScopedState.h"
#include "tests/common/TestSupport.h"

#include <QFile>

// The library's headers without the old pointer type they still offer.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The source directory macro is joined to the path at compile time. kA4 is in points: 595 by 842.
const QString kPpd = QStringLiteral(QV_SOURCE_DIR "/data/ppd/QuorvaneClientPrinter.ppd");
const QSizeF kA4(595, 842);

// A PDF whose object n is objects[n - 2], under a catalog that is object 1 and names object 2 as
// its page tree (`catalog` adds to the catalog).
QByteArray pdfOf(const QList<QByteArray> &objects, const QByteArray &catalog = QByteArray())
{
    // The catalog is always object 1, so objects[0] becomes object 2, which the catalog names as
    // its page tree.
    QList<QByteArray> all = {"<</Type/Catalog/Pages 2 0 R" + catalog + ">>"};
    all += objects;
    QByteArray pdf = "%PDF-1.4\n";
    // The table has all.size() + 1 entries, entry 0 being the free head. Each entry is exactly 20
    // bytes: a 10-digit offset, a 5-digit generation, a letter and a line end.
    QByteArray table = "xref\n0 " + QByteArray::number(all.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype i = 0; i < all.size(); ++i) {
        // The offset is taken before the object is appended. "%PDF-1.4\n" is 9 bytes, so object
        // 1's entry reads 0000000009.
        table += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + all[i] + "\nendobj\n";
    }
    // startxref must give the offset of the "xref" keyword, which is the document's length before
    // the table is added.
    const qsizetype start = pdf.size();
    return pdf + table + "trailer\n<</Size " + QByteArray::number(all.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
           QByteArray::number(start) + "\n%%EOF\n";
}

// The same document with its objects in compressed object streams and a cross-reference stream,
// as the library writes it.
QByteArray withObjectStreams(const QByteArray &pdf)
{
    QPDF document;
    // "fixture" is only the description qpdf uses for the in-memory input in its messages.
    document.processMemoryFile("fixture", pdf.constData(), size_t(pdf.size()));
    QPDFWriter writer(document);
    writer.setOutputMemory();
    // Generating object streams also makes qpdf write a cross-reference stream, and the test
    // asserts both appear.
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    // The bytes are copied into the QByteArray while the shared pointer still holds the buffer.
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// A failing ASSERT here returns only from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

// Page-tree objects for object 2 with one or two kids, and an upright A4 page whose parent is
// object 2.
const QByteArray kOnePage = "<</Type/Pages/Kids[3 0 R]/Count 1>>";
const QByteArray kTwoPages = "<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>>";
const QByteArray kA4Page = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>";

TEST(PdfPageSizes, PaperComesFromTheOptionsElseTheDescriptionsDefault)
{
    // The orientation option alone leaves the description's default paper as portrait width by
    // height.
    EXPECT_EQ(PdfPageSizes::PaperOf(kPpd, {"orientation-requested=3"}), QSizeF(595, 842));
    EXPECT_EQ(PdfPageSizes::PaperOf(kPpd, {"orientation-requested=4", "PageSize=Letter"}), QSizeF(612, 792));
    EXPECT_EQ(PdfPageSizes::PaperOf(kPpd, {"media=Legal"}), QSizeF(612, 1008));
    // A size name the description does not offer, or a description that cannot be read, gives an
    // empty result.
    EXPECT_FALSE(PdfPageSizes::PaperOf(kPpd, {"PageSize=Tabloid"}));
    EXPECT_FALSE(PdfPageSizes::PaperOf(QStringLiteral("/nonexistent.ppd"), {}));
}

// Only a document the page filter would pass through unchanged is drawn without it: every doubt
// keeps the filter.
TEST(PdfPageSizes, OnlyUprightPagesOfThePaperWithNothingToRewritePass)
{
    // Each case lists objects from object 2 on, adds text to the catalog, and gives the expected
    // answer for A4.
    const struct
    {
        const char *what;
        QList<QByteArray> objects; // from object 2, the page tree, on
        QByteArray catalog;
        bool passes;
    } cases[] = {
        {"A4 pages", {kTwoPages, kA4Page, "<</Type/Page/Parent 2 0 R/MediaBox [ 0 0 595 842 ] /Rotate 0>>"}, {}, true},
        {"a box within a point, as office programs write it",
         {kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595.303937007874 841.889763779528]>>"},
         {},
         true},
        {"a box inherited from the page tree",
         {"<</Type/Pages/MediaBox[0 0 595 842]/Kids[3 0 R]/Count 1>>", "<</Type/Page/Parent 2 0 R>>"},
         {},
         true},
        {"a box by reference", {kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox 4 0 R>>", "[0 0 595 842]"}, {}, true},
        {"a crop box of the paper",
         {kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/CropBox[0 0 595 842]>>"},
         {},
         true},
        {"one Letter page among A4 pages",
         {kTwoPages, kA4Page, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>"},
         {},
         false},
        {"a landscape page", {kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 842 595]>>"}, {}, false},
        {"a turned page", {kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Rotate 90>>"}, {}, false},
        {"a turn written with an escaped name",
         {kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Rot#61te 90>>"},
         {},
         false},
        {"a turn inherited from the page tree", {"<</Type/Pages/Rotate 180/Kids[3 0 R]/Count 1>>", kA4Page}, {}, false},
        {"an inherited turn the page undoes",
         {"<</Type/Pages/Rotate 90/Kids[3 0 R]/Count 1>>",
          "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Rotate 0>>"},
         {},
         true},
        {"a turn kept elsewhere",
         {kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Rotate 4 0 R>>", "90"},
         {},
         false},
        {"a smaller crop box",
         {kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/CropBox[10 10 500 800]>>"},
         {},
         false},
        {"a smaller crop box inherited from the page tree",
         {"<</Type/Pages/CropBox[10 10 500 800]/Kids[3 0 R]/Count 1>>", kA4Page},
         {},
         false},
        {"a box kept nowhere", {kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox 7 0 R>>"}, {}, false},
        {"no box at all", {kOnePage, "<</Type/Page/Parent 2 0 R>>"}, {}, false},
        {"a page of larger units",
         {kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/UserUnit 2>>"},
         {},
         false},
        {"empty annotation lists, in place or by reference",
         {kTwoPages, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Annots[ ]>>",
          "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Annots 5 0 R>>", "[ ]"},
         {},
         true},
        {"annotations",
         {kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Annots[4 0 R]>>",
          "<</Type/Annot/Subtype/Text/Rect[0 0 10 10]>>"},
         {},
         false},
        {"annotations by reference",
         {kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Annots 4 0 R>>", "[5 0 R]",
          "<</Type/Annot/Subtype/Text/Rect[0 0 10 10]>>"},
         {},
         false},
        {"annotations by a reference to nothing",
         {kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Annots 11 0 R>>"},
         {},
         false},
        {"form fields", {kOnePage, kA4Page}, "/AcroForm<</Fields[]>>", false},
        {"a page tree that leads back to itself",
         {"<</Type/Pages/Kids[3 0 R]/Count 1>>", "<</Type/Pages/Kids[2 0 R]/Count 1/MediaBox[0 0 595 842]>>"},
         {},
         false},
    };
    // Each case is built in memory and checked by DocumentPagesAreThePaper; the case's text labels
    // any failure.
    for (const auto &c : cases)
        EXPECT_EQ(PdfPageSizes::DocumentPagesAreThePaper(pdfOf(c.objects, c.catalog), kA4), c.passes) << c.what;

    // PagesAreThePaper reads a file and must reach the same answers as the in-memory check for a
    // passing case and for the escaped turn.
    qvtest::Sandbox sandbox;
    const QString pdf = sandbox.path(QStringLiteral("case.pdf"));
    writeFile(pdf, pdfOf({kOnePage, kA4Page}));
    EXPECT_TRUE(PdfPageSizes::PagesAreThePaper(pdf, kA4));
    // The #61 escape in the name must still be read as a turn, so the file does not pass.
    writeFile(pdf, pdfOf({kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Rot#61te 90>>"}));
    EXPECT_FALSE(PdfPageSizes::PagesAreThePaper(pdf, kA4));
    const QString text = sandbox.path(QStringLiteral("not.pdf"));
    // Text that contains a MediaBox but is not a PDF does not pass.
    writeFile(text, "/MediaBox[0 0 595 842]\n");
    EXPECT_FALSE(PdfPageSizes::PagesAreThePaper(text, kA4));
    EXPECT_FALSE(PdfPageSizes::PagesAreThePaper(sandbox.path(QStringLiteral("missing.pdf")), kA4));
    // A pipe with nobody writing is refused, not waited for.
    const QString pipe = sandbox.path(QStringLiteral("pipe.pdf"));
    // Opening a FIFO for reading blocks until a writer appears, so the test hangs unless the file
    // is refused without waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(PdfPageSizes::PagesAreThePaper(pipe, kA4));
}

// Writers that keep pages in compressed object streams (with a cross-reference stream) are read
// as well as plain ones, so that their upright pages skip the filter and turned ones do not.
TEST(PdfPageSizes, PagesInObjectStreamsAreRead)
{
    // Objects 3 and 4 are both A4 pages under a two-kid tree. The assertions make sure qpdf really
    // wrote an object stream and a cross-reference stream.
    const QByteArray upright = withObjectStreams(pdfOf({kTwoPages, kA4Page, kA4Page}));
    ASSERT_TRUE(upright.contains("/ObjStm"));
    ASSERT_TRUE(upright.contains("/XRef"));
    EXPECT_TRUE(PdfPageSizes::DocumentPagesAreThePaper(upright, kA4));
    // A turn of 270 is set on the page tree and inherited by the page, so the answer must be false
    // even from inside an object stream.
    const QByteArray turned = withObjectStreams(pdfOf({"<</Type/Pages/Kids[3 0 R]/Count 1/Rot#61te 270>>", kA4Page}));
    EXPECT_FALSE(PdfPageSizes::DocumentPagesAreThePaper(turned, kA4));
    // Cut short anywhere before its end, the document is not known.
    for (qsizetype length = 0; length < upright.lastIndexOf("%%EOF"); length += 7)
        EXPECT_FALSE(PdfPageSizes::DocumentPagesAreThePaper(upright.first(length), kA4)) << length;
}

qint64 peakMemoryBytes()
{
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is the peak resident size in kilobytes, so growth shows only if it goes
    // past the earlier peak.
    return qint64(usage.ru_maxrss) * 1024;
}

// A cross-reference stream is decoded whole by the library while it opens the document: one that
// decodes to far more than any document's needs is not known, before it takes the memory.
TEST(PdfPageSizes, ACrossReferenceStreamThatDecodesToGigabytesIsNotKnownAndTakesNoMemory)
{
    // 256 MiB of zeros deflate to a few hundred kilobytes, so the file is small while its stream
    // inflates to this size.
    constexpr qint64 Decoded = 256LL * 1024 * 1024;
    Pl_Buffer compressed("compressed");
    {
        // The deflate stage lives in its own scope, and finish() flushes its output into the
        // buffer before that buffer is taken.
        Pl_Flate deflate("deflate", &compressed, Pl_Flate::a_deflate);
        const std::string zeros(1024 * 1024, '\0');
        for (qint64 written = 0; written < Decoded; written += qint64(zeros.size()))
            deflate.write(reinterpret_cast<const unsigned char *>(zeros.data()), zeros.size());
        deflate.finish();
    }
    // getBuffer hands over a new Buffer, which the unique_ptr frees.
    const std::unique_ptr<Buffer> data(compressed.getBuffer());
    QByteArray pdf = "%PDF-1.5\n";
    QList<qsizetype> offsets;
    // After each append the list's size is the number of the object being written, so the objects
    // are numbered 1, 2 and 3.
    for (const QByteArray &object : {QByteArray("<</Type/Catalog/Pages 2 0 R>>"), kOnePage, kA4Page}) {
        offsets << pdf.size();
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + object + "\nendobj\n";
    }
    const qsizetype start = pdf.size();
    // Object 4 is the cross-reference stream with Size 5 and field widths 1, 4 and 2. Its data
    // inflates to the 256 MiB of zeros.
    pdf += "4 0 obj\n<</Type/XRef/Size 5/W[1 4 2]/Root 1 0 R/Filter/FlateDecode/Length " +
           QByteArray::number(qsizetype(data->getSize())) + ">>\nstream\n" +
           QByteArray(reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize())) +
           "\nendstream\nendobj\nstartxref\n" + QByteArray::number(start) + "\n%%EOF\n";
    const qint64 before = peakMemoryBytes();
    EXPECT_FALSE(PdfPageSizes::DocumentPagesAreThePaper(pdf, kA4));
    // Peak memory may grow by less than a quarter of the inflated size, which is 64 MiB.
    EXPECT_LT(peakMemoryBytes() - before, Decoded / 4);
}

// The user's own file may be shortened by another program while the look reads it: the look says
// "not known" and the client goes on.
TEST(PdfPageSizes, AFileShortenedUnderTheLookIsNotKnownAndEndsNothing)
{
    qvtest::Sandbox sandbox;
    const QString pdf = sandbox.path(QStringLiteral("shrinking.pdf"));
    // Pages of content ahead of the page objects, so that most of the file lies past what remains.
    const QByteArray content(256 * 1024, ' ');
    const QByteArray document =
        pdfOf({kOnePage, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents 4 0 R>>",
               "<</Length " + QByteArray::number(content.size()) + ">>stream\n" + content + "\nendstream"});
    writeFile(pdf, document);
    // The whole file passes first, so each later false answer comes from the shortening alone.
    ASSERT_TRUE(PdfPageSizes::PagesAreThePaper(pdf, kA4));
    // The file is cut to 0 bytes, 100 bytes, then 200 KiB, and a full copy is rewritten before
    // each cut.
    for (const qint64 remaining : {qint64(0), qint64(100), qint64(200 * 1024)}) {
        writeFile(pdf, document);
        // The hook cuts the file to the remaining length, and the ScopedState installs an empty
        // hook when the iteration ends.
        const qvtest::ScopedState shortened(PdfPageSizes::SetOpenedHookForTests,
                                            std::function<void()>([&] { QFile::resize(pdf, remaining); }),
                                            std::function<void()>());
        // Each cut must give false, and the test process must go on to the next length.
        EXPECT_FALSE(PdfPageSizes::PagesAreThePaper(pdf, kA4)) << remaining;
    }
}

} // namespace
