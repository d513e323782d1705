#include "platform/printing/CaptureChannel.h"
#include "platform/printing/CaptureRenderer.h"
#include "platform/printing/DrawingLimits.h"
#include "platform/printing/PrintQueue.h"
#include "platform/printing/PrinterPageEncoder.h"
#include "platform/printing/PrinterPageSetup.h"
#include "platform/system/MemoryTiff.h"
#include "platform/system/ProcessRunner.h"
#include "platform/system/UserFolders.h"

#include "tests/common/TestPdf.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRect>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class CaptureRenderTest : public ::testing::Test
{
protected:
    qvtest::Sandbox sandbox;
    QString temp = UserFolders::CaptureFolder();
    QString spool = TCaptureRenderer::SpoolFolder();
};

TEST_F(CaptureRenderTest, TwoPagePdfBecomesPagesTextsAndOneAnnouncement)
{
    const QString pdf = sandbox.path(QStringLiteral("Letter.pdf"));
    ASSERT_TRUE(
        qvtest::writeTextPdf(pdf, {QStringLiteral("first page @@fn 0301234@@"), QStringLiteral("second page")}));
    TCaptureJob job;
    QString error;
    ASSERT_TRUE(TCaptureRenderer::Render(pdf, spool, QStringLiteral("Letter.pdf"), job, error)) << error.toStdString();
    EXPECT_EQ(job.pages, 2);
    EXPECT_EQ(job.tiffPath, spool + QStringLiteral("Letter.tif"));
    EXPECT_EQ(job.tagsPath, spool + QStringLiteral("Letter.txt"));

    const TProcessResult info = TProcessRunner::Run(QStringLiteral("tiffinfo"), {job.tiffPath}, 30000);
    ASSERT_TRUE(info.ok()) << info.standardError.constData();
    // Black text on white: 1-bit pages that never went through JPEG.
    EXPECT_EQ(info.standardOutput.count("Compression Scheme: PackBits"), 2);
    EXPECT_EQ(info.standardOutput.count("Bits/Sample: 1"), 2);
    EXPECT_EQ(info.standardOutput.count("Resolution: 204, 196 pixels/inch"), 2);

    TIFF *tiff = TIFFOpen(QFile::encodeName(job.tiffPath).constData(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t width = 0, height = 0;
    uint16_t samples = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFClose(tiff);
    EXPECT_EQ(samples, 1);
    // Drawn onto the fax page itself, the A4 page fitted inside.
    EXPECT_EQ(width, 1728u);
    EXPECT_EQ(height, 2200u);

    // One text section per page, each ended by a form feed.
    const QStringList sections = QString::fromUtf8(qvtest::readFile(job.tagsPath)).split(QLatin1Char('\f'));
    ASSERT_EQ(sections.size(), 3);
    EXPECT_TRUE(sections.at(0).contains(QStringLiteral("@@fn 0301234@@")));
    EXPECT_TRUE(sections.at(1).contains(QStringLiteral("second page")));
    EXPECT_TRUE(sections.at(2).trimmed().isEmpty());
    EXPECT_TRUE(QDir(spool).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());

    // Without a client holding the block, the job is not announced into the void.
    EXPECT_FALSE(TCaptureRenderer::Announce(job, temp, error));
    TCaptureChannel channel;
    ASSERT_TRUE(channel.Open());
    ASSERT_TRUE(TCaptureRenderer::Announce(job, temp, error)) << error.toStdString();
    EXPECT_EQ(channel.Take(), job.tiffPath + QLatin1Char(';') + job.tagsPath + QStringLiteral("\r\n"));
    EXPECT_EQ(channel.Take(), QString());
}

// The box around the dark pixels of the first page of a TIFF.
QRect inkOfFirstPage(const QString &tiffPath)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(tiffPath).constData(), "r");
    if (!tiff)
        return QRect();
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> pixels(size_t(width) * height);
    const bool read = TIFFReadRGBAImageOriented(tiff, width, height, pixels.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tiff);
    QRect ink;
    for (uint32_t y = 0; read && y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (TIFFGetR(pixels[size_t(y) * width + x]) < 64)
                ink |= QRect(int(x), int(y), 1, 1);
    return ink;
}

TEST_F(CaptureRenderTest, PageOptionsTurnAndSizeThePagesAsTheQueueWould)
{
    // A bar across the top of an A4 page.
    const QString pdf = sandbox.path(QStringLiteral("Bar.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.fillRect(QRect(50, 50, 495, 60), Qt::black);
    }
    // Without the printer's description the pages are not laid out at all.
    ASSERT_TRUE(QFileInfo::exists(TPrintQueue::PpdFileFor(QCoreApplication::applicationDirPath())));
    auto inkFor = [&](const QStringList &options) {
        TCaptureJob job;
        QString error;
        EXPECT_TRUE(TCaptureRenderer::Render(pdf, spool, QStringLiteral("Bar"), job, error, options))
            << error.toStdString();
        const QRect ink = inkOfFirstPage(job.tiffPath);
        QFile::remove(job.tiffPath);
        QFile::remove(job.tagsPath);
        return ink;
    };
    const QRect asItIs = inkFor({});
    const QRect a4 = inkFor(TPrinterPageSetup::FromSettings(1, 9).JobOptions());
    const QRect legal = inkFor(TPrinterPageSetup::FromSettings(1, 5).JobOptions());
    const QRect landscape = inkFor(TPrinterPageSetup::FromSettings(2, 9).JobOptions());
    ASSERT_FALSE(asItIs.isEmpty() || a4.isEmpty() || legal.isEmpty() || landscape.isEmpty());
    // On A4 paper the A4 page stays as it is; the longer Legal paper makes it smaller on the fax page.
    EXPECT_NEAR(a4.width(), asItIs.width(), asItIs.width() / 50);
    EXPECT_LT(legal.width(), a4.width() * 9 / 10) << legal.width() << " " << a4.width();
    // A PDF page keeps its own orientation in landscape, as a viewer that fits it to the paper
    // prints it: the bar stays at the top instead of turning upside down (text is laid out on
    // landscape paper before it gets here).
    EXPECT_LT(a4.center().y(), 1100);
    EXPECT_LT(landscape.center().y(), 1100)
        << landscape.x() << "," << landscape.y() << " " << landscape.width() << "x" << landscape.height();
    EXPECT_NEAR(landscape.width(), a4.width(), a4.width() / 50);
}

TEST_F(CaptureRenderTest, SecondJobOfTheSameTitleGetsItsOwnFiles)
{
    const QString pdf = sandbox.path(QStringLiteral("a.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("x")}));
    TCaptureJob first, second;
    QString error;
    ASSERT_TRUE(TCaptureRenderer::Render(pdf, spool, QStringLiteral("../../Report"), first, error));
    ASSERT_TRUE(TCaptureRenderer::Render(pdf, spool, QStringLiteral("../../Report"), second, error));
    EXPECT_EQ(QFileInfo(first.tiffPath).absolutePath() + QLatin1Char('/'), spool);
    EXPECT_NE(first.tiffPath, second.tiffPath);
    EXPECT_NE(first.tagsPath, second.tagsPath);
}

TEST_F(CaptureRenderTest, PostScriptIsRenderedToo)
{
    const QString ps = sandbox.path(QStringLiteral("job.ps"));
    ASSERT_TRUE(qvtest::writeFile(ps, "%!PS\n/Helvetica findfont 20 scalefont setfont\n"
                                      "72 700 moveto (page one) show showpage\n"
                                      "72 700 moveto (page two) show showpage\n"));
    TCaptureJob job;
    QString error;
    ASSERT_TRUE(TCaptureRenderer::Render(ps, spool, QStringLiteral("job"), job, error)) << error.toStdString();
    EXPECT_EQ(job.pages, 2);
    EXPECT_TRUE(qvtest::readFile(job.tagsPath).contains("page two"));
}

TEST_F(CaptureRenderTest, PostScriptReachesNoFileInTheTemporaryFolder)
{
    // Without a temporary folder of its own, SAFER leaves Ghostscript's (TMPDIR, else /tmp) open.
    const QString ghostscriptTemp = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
    ASSERT_TRUE(QDir().mkpath(ghostscriptTemp));
    const QString stamp = QString::number(::getpid());
    const QString secret = ghostscriptTemp + QStringLiteral("/qv-secret-%1.txt").arg(stamp);
    const QString written = ghostscriptTemp + QStringLiteral("/qv-written-%1.txt").arg(stamp);
    ASSERT_TRUE(qvtest::writeFile(secret, "SecretWordsOfAnother"));
    const auto cleanUp = qScopeGuard([&] {
        QFile::remove(secret);
        QFile::remove(written);
    });
    const auto hex = [](const QString &path) { return '<' + QFile::encodeName(path).toHex() + '>'; };
    const QString ps = sandbox.path(QStringLiteral("reach.ps"));
    ASSERT_TRUE(qvtest::writeFile(ps, "%!PS\n/Helvetica findfont 20 scalefont setfont /buffer 64 string def\n{ " +
                                          hex(written) +
                                          " (w) file dup (written) writestring closefile } stopped clear\n"
                                          "72 700 moveto { " +
                                          hex(secret) +
                                          " (r) file buffer readstring pop } stopped { clear (refused) } if show\n"
                                          "showpage\n"));
    TCaptureJob job;
    QString error;
    ASSERT_TRUE(TCaptureRenderer::Render(ps, spool, QStringLiteral("reach"), job, error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(written));
    const QByteArray text = qvtest::readFile(job.tagsPath);
    EXPECT_FALSE(text.contains("SecretWords")) << text.toStdString();
    EXPECT_TRUE(text.contains("refused")) << text.toStdString();
    // Its temporary folder goes with it.
    EXPECT_TRUE(QDir(spool).entryList({QStringLiteral(".gs-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
}

TEST_F(CaptureRenderTest, ADocumentPastThePageLimitFailsAndNothingOfItIsKept)
{
    constexpr int Limit = 3;
    TDrawingLimits::SetMaxPages(Limit);
    const auto restore = qScopeGuard([] { TDrawingLimits::SetMaxPages(0); });
    QByteArray postScript = "%!PS\n";
    QStringList pageTexts;
    for (int page = 1; page <= Limit + 2; ++page) {
        postScript += "/Helvetica findfont 20 scalefont setfont 72 700 moveto (page " + QByteArray::number(page) +
                      ") show showpage\n";
        pageTexts << QStringLiteral("page %1").arg(page);
    }
    const QString pdf = sandbox.path(QStringLiteral("long.pdf"));
    const QString ps = sandbox.path(QStringLiteral("long.ps"));
    const QString atLimit = sandbox.path(QStringLiteral("short.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, pageTexts));
    ASSERT_TRUE(qvtest::writeFile(ps, postScript));
    ASSERT_TRUE(qvtest::writeTextPdf(atLimit, pageTexts.mid(0, Limit)));
    for (const QString &document : {pdf, ps}) {
        TCaptureJob job;
        QString error;
        EXPECT_FALSE(TCaptureRenderer::Render(document, spool, QStringLiteral("long"), job, error))
            << document.toStdString();
        EXPECT_TRUE(job.pastLimit) << document.toStdString();
        EXPECT_EQ(error, TDrawingLimits::PastLimitText());
        EXPECT_EQ(job.pages, 0);
        EXPECT_TRUE(QDir(spool).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << document.toStdString();
    }
    // A document at the limit still goes.
    TCaptureJob job;
    QString error;
    ASSERT_TRUE(TCaptureRenderer::Render(atLimit, spool, QStringLiteral("short"), job, error)) << error.toStdString();
    EXPECT_EQ(job.pages, Limit);
    EXPECT_FALSE(job.pastLimit);
}

TEST_F(CaptureRenderTest, PagesOfALongDocumentKeepTheirOrderAndDecode)
{
    // Long documents are drawn and compressed by several workers at once; every page must land in
    // its place and carry what a JPEG reader needs. Page n has a black bar lower than page n - 1.
    constexpr int Pages = 9;
    const QString pdf = sandbox.path(QStringLiteral("bars.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        QPainter painter(&writer);
        for (int page = 0; page < Pages; ++page) {
            if (page > 0)
                writer.newPage();
            painter.fillRect(QRect(300, 300 + page * 300, 1800, 120), Qt::black);
        }
    }
    TCaptureJob job;
    QString error;
    ASSERT_TRUE(TCaptureRenderer::Render(pdf, spool, QStringLiteral("bars"), job, error)) << error.toStdString();
    ASSERT_EQ(job.pages, Pages);

    TIFF *tiff = TIFFOpen(QFile::encodeName(job.tiffPath).constData(), "r");
    ASSERT_NE(tiff, nullptr);
    std::vector<uint32_t> raster(size_t(TCaptureRenderer::PageWidth) * TCaptureRenderer::PageHeight);
    int previousBar = -1;
    for (int page = 0; page < Pages; ++page) {
        ASSERT_EQ(TIFFSetDirectory(tiff, tdir_t(page)), 1);
        ASSERT_EQ(TIFFReadRGBAImageOriented(tiff, TCaptureRenderer::PageWidth, TCaptureRenderer::PageHeight,
                                            raster.data(), ORIENTATION_TOPLEFT, 0),
                  1)
            << "page " << page + 1;
        int bar = -1;
        for (int y = 0; y < TCaptureRenderer::PageHeight && bar < 0; ++y)
            if (TIFFGetG(raster[size_t(y) * TCaptureRenderer::PageWidth + TCaptureRenderer::PageWidth / 2]) < 60)
                bar = y;
        EXPECT_GT(bar, previousBar) << "page " << page + 1;
        previousBar = bar;
    }
    EXPECT_EQ(TIFFReadDirectory(tiff), 0);
    TIFFClose(tiff);
}

TEST_F(CaptureRenderTest, EveryPageIsABitmapOrAGreyMapOfWhatWasDrawn)
{
    // The fax holds no colour: Ghostscript draws in grey and hands a page of only black and white
    // over as a bitmap, any other as a grey map. Each is written in its own form (as tiffinfo
    // shows) and comes out of libtiff's RGBA reader in its place as the page's brightness: a
    // colour page as the grey of its colour, which is all the dithering takes from it.
    struct Page
    {
        QColor fill;
        QRgb expected;
        const char *form;
    };
    const char *bitmap = "Bits/Sample: 1\n  Compression Scheme: PackBits\n  Photometric Interpretation: min-is-white";
    const char *grey = "Bits/Sample: 8\n  Compression Scheme: AdobeDeflate\n  Photometric Interpretation: min-is-black";
    // Luminance by the weights 0.30, 0.59, 0.11.
    const auto brightness = [](int r, int g, int b) {
        const int l = qRound(0.30 * r + 0.59 * g + 0.11 * b);
        return qRgb(l, l, l);
    };
    const std::vector<Page> pages = {{Qt::black, qRgb(0, 0, 0), bitmap},
                                     {QColor(128, 128, 128), qRgb(128, 128, 128), grey},
                                     {QColor(255, 0, 0), brightness(255, 0, 0), grey},
                                     {QColor(20, 90, 200), brightness(20, 90, 200), grey},
                                     {Qt::black, qRgb(0, 0, 0), bitmap}};
    const QString pdf = sandbox.path(QStringLiteral("kinds.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        QPainter painter(&writer);
        for (size_t page = 0; page < pages.size(); ++page) {
            if (page > 0)
                writer.newPage();
            painter.fillRect(QRect(600, 1200, 1200, 1200), pages[page].fill);
        }
    }
    TCaptureJob job;
    QString error;
    ASSERT_TRUE(TCaptureRenderer::Render(pdf, spool, QStringLiteral("kinds"), job, error)) << error.toStdString();
    ASSERT_EQ(job.pages, int(pages.size()));

    const TProcessResult info = TProcessRunner::Run(QStringLiteral("tiffinfo"), {job.tiffPath}, 30000);
    ASSERT_TRUE(info.ok()) << info.standardError.constData();
    // One part before the first directory, then one per page.
    const QList<QByteArray> directories =
        QByteArray(info.standardOutput).replace("TIFF Directory", "\x01").split('\x01');
    ASSERT_EQ(directories.size(), qsizetype(pages.size() + 1)) << info.standardOutput.constData();
    for (size_t page = 0; page < pages.size(); ++page)
        EXPECT_TRUE(directories[qsizetype(page + 1)].contains(pages[page].form))
            << "page " << page + 1 << ":\n"
            << directories[qsizetype(page + 1)].constData();

    TIFF *tiff = TIFFOpen(QFile::encodeName(job.tiffPath).constData(), "r");
    ASSERT_NE(tiff, nullptr);
    constexpr int W = TCaptureRenderer::PageWidth, H = TCaptureRenderer::PageHeight;
    std::vector<uint32_t> raster(size_t(W) * H);
    const auto near = [](uint32_t got, int want) { return std::abs(int(got) - want) <= 3; };
    for (size_t page = 0; page < pages.size(); ++page) {
        ASSERT_EQ(TIFFSetDirectory(tiff, tdir_t(page)), 1);
        ASSERT_EQ(TIFFReadRGBAImageOriented(tiff, W, H, raster.data(), ORIENTATION_TOPLEFT, 0), 1);
        const uint32_t centre = raster[size_t(H / 2) * W + W / 2];
        const QRgb want = pages[page].expected;
        EXPECT_TRUE(near(TIFFGetR(centre), qRed(want)) && near(TIFFGetG(centre), qGreen(want)) &&
                    near(TIFFGetB(centre), qBlue(want)))
            << "page " << page + 1 << ": " << TIFFGetR(centre) << "," << TIFFGetG(centre) << "," << TIFFGetB(centre);
        const uint32_t corner = raster[size_t(20) * W + 20];
        EXPECT_TRUE(near(TIFFGetR(corner), 255) && near(TIFFGetG(corner), 255) && near(TIFFGetB(corner), 255))
            << "page " << page + 1;
    }
    TIFFClose(tiff);
}

TEST(PrinterPageEncoderTest, PagesWithoutColourKeepEveryPixelThroughTheRgbaReader)
{
    // A bitmap page goes 1-bit in PackBits and a grey page 8-bit in deflate: libtiff's RGBA reader
    // gives every pixel back as it was drawn. Full strips, a short last strip and a single row.
    using TKind = TPrinterPageEncoder::TKind;
    std::mt19937 random(3);
    constexpr uint32_t Width = TCaptureRenderer::PageWidth;
    for (const TKind kind : {TKind::Bitmap, TKind::Grey}) {
        for (const uint32_t height : {uint32_t(TCaptureRenderer::PageHeight), 100u, 1u}) {
            const qint64 rowBytes = TPrinterPageEncoder::RowBytes(kind, Width);
            std::vector<char> pixels(size_t(rowBytes) * height);
            // Text-like: mostly white, with dark strokes and, for greys, every level.
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = kind == TKind::Bitmap ? char(random() % 8 == 0 ? random() : 0)
                                                  : char(random() % 4 == 0 ? random() : 255);
            TPrinterPageEncoder encoder;
            const QByteArray page = encoder.Encode(pixels.data(), kind, Width, height);
            ASSERT_FALSE(page.isEmpty());
            const std::unique_ptr<TMemoryTiff> file = TMemoryTiff::Open(page);
            ASSERT_TRUE(file);
            EXPECT_EQ(TPrinterPageEncoder::KindOf(file->handle()), kind);
            std::vector<uint32_t> raster(size_t(Width) * height);
            ASSERT_EQ(TIFFReadRGBAImageOriented(file->handle(), Width, height, raster.data(), ORIENTATION_TOPLEFT, 0),
                      1);
            size_t wrong = 0;
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < Width; ++x) {
                    const char *row = pixels.data() + rowBytes * y;
                    const int grey = kind == TKind::Grey ? uchar(row[x]) : ((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
                    const uint32_t got = raster[size_t(y) * Width + x];
                    wrong += int(TIFFGetR(got)) != grey || int(TIFFGetG(got)) != grey || int(TIFFGetB(got)) != grey;
                }
            EXPECT_EQ(wrong, 0u) << (kind == TKind::Bitmap ? "bitmap" : "grey") << ", " << height << " rows";
        }
    }
}

TEST_F(CaptureRenderTest, ATextPageIsOneBitAndFreeOfRinging)
{
    // Black text printed through the render path: every pixel of the printer's page is black or
    // white, as drawn, with none of the grey fringes JPEG leaves around strokes.
    const QString pdf = sandbox.path(QStringLiteral("text.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789")}));
    TCaptureJob job;
    QString error;
    ASSERT_TRUE(TCaptureRenderer::Render(pdf, spool, QStringLiteral("text"), job, error)) << error.toStdString();
    ASSERT_EQ(job.pages, 1);
    TIFF *tiff = TIFFOpen(QFile::encodeName(job.tiffPath).constData(), "r");
    ASSERT_NE(tiff, nullptr);
    const auto closeTiff = qScopeGuard([&] { TIFFClose(tiff); });
    uint16_t bits = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    EXPECT_EQ(bits, 1);
    constexpr int W = TCaptureRenderer::PageWidth, H = TCaptureRenderer::PageHeight;
    std::vector<uint32_t> raster(size_t(W) * H);
    ASSERT_EQ(TIFFReadRGBAImageOriented(tiff, W, H, raster.data(), ORIENTATION_TOPLEFT, 0), 1);
    size_t black = 0, between = 0;
    for (const uint32_t pixel : raster) {
        black += TIFFGetR(pixel) == 0;
        between += TIFFGetR(pixel) != 0 && TIFFGetR(pixel) != 255;
    }
    EXPECT_GT(black, 0u);
    EXPECT_EQ(between, 0u);
}

TEST_F(CaptureRenderTest, UnreadableDocumentLeavesNothingBehind)
{
    const QString bad = sandbox.path(QStringLiteral("bad.pdf"));
    ASSERT_TRUE(qvtest::writeFile(bad, "%PDF-1.4\nthis is no pdf\n"));
    TCaptureJob job;
    QString error;
    EXPECT_FALSE(TCaptureRenderer::Render(bad, spool, QStringLiteral("bad"), job, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QDir(spool).entryList(QDir::Files).isEmpty());
}

TEST(CaptureChannelTest, LinesQueueUpAndTheBlockRefusesWhatDoesNotFit)
{
    qvtest::Sandbox sandbox;
    TCaptureChannel writer, reader;
    ASSERT_TRUE(writer.Append(QStringLiteral("/a.tif;/a.txt")));
    ASSERT_TRUE(writer.Append(QStringLiteral("/b.tif")));
    EXPECT_EQ(reader.Peek(), QStringLiteral("/a.tif;/a.txt\r\n/b.tif\r\n"));
    EXPECT_EQ(reader.Take(), QStringLiteral("/a.tif;/a.txt\r\n/b.tif\r\n"));
    EXPECT_EQ(reader.Take(), QString());

    // A full block keeps what it holds; the text read back never runs past the block.
    const QString line(1000, QLatin1Char('x'));
    int written = 0;
    QString error;
    while (writer.Append(line, &error))
        ++written;
    EXPECT_EQ(written, TCaptureChannel::BlockSize / 2 / 1002);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(reader.Take().size(), written * 1002);
}

TEST(CaptureChannelTest, EachLineOfTheBlockIsOneJobAlsoBesideTextThatIsNotValid)
{
    const QString lone(QChar(0xDCDC)); // a low surrogate alone: no valid UTF-16
    const struct
    {
        QString text;
        QList<std::pair<QString, QString>> jobs;
    } cases[] = {
        {QStringLiteral("/s/a.tif;/s/a.txt\r\n/s/b.tif\r\n"), {{"/s/a.tif", "/s/a.txt"}, {"/s/b.tif", "/s/b.txt"}}},
        {QStringLiteral("  /s/a b.tif ; /s/a b.txt \n\r\n\r"), {{"/s/a b.tif", "/s/a b.txt"}}},
        {QStringLiteral(";/s/x.txt"), {{"", "/s/x.txt"}}},
        {lone + QStringLiteral("\r\n/s/a.tif\r\n/s/b.tif") + lone + QStringLiteral("\r\n"),
         {{lone, "./" + lone + ".txt"}, {"/s/a.tif", "/s/a.txt"}, {"/s/b.tif" + lone, "/s/b.txt"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QList<std::pair<QString, QString>> jobs;
        for (const TCaptureChannel::TJobLine &job : TCaptureChannel::ParseJobLines(c.text))
            jobs.append({job.tiff, job.tags});
        EXPECT_EQ(jobs, c.jobs);
    }
}

TEST(CaptureChannelTest, ABlockLeftByAProcessThatDiedIsTakenOverEmpty)
{
    qvtest::Sandbox sandbox;
    const pid_t child = ::fork();
    if (child == 0) {
        // Dies holding the block without detaching, as a killed client does.
        TCaptureChannel left;
        ::_exit(left.Append(QStringLiteral("/stale.tif")) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    TCaptureChannel next;
    ASSERT_TRUE(next.Open());
    EXPECT_TRUE(next.Created()); // nobody reads it: a printer side must not count it as a client
    EXPECT_EQ(next.Peek(), QString());
    TCaptureChannel printerSide;
    ASSERT_TRUE(printerSide.Open());
    EXPECT_FALSE(printerSide.Created());
}

// A test's programs may be killed holding their block; the test's sandbox removes what is left,
// and leaves alone a block that a live program still holds.
TEST(CaptureChannelTest, TheSandboxRemovesTheBlockAKilledProgramLeft)
{
    QString object;
    {
        qvtest::Sandbox sandbox;
        object = QStringLiteral("/dev/shm") + TCaptureChannel().Key();
        const pid_t child = ::fork();
        if (child == 0) {
            TCaptureChannel left;
            ::_exit(left.Open() ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_TRUE(QFileInfo::exists(object));
    }
    EXPECT_FALSE(QFileInfo::exists(object));

    std::unique_ptr<TCaptureChannel> held;
    {
        qvtest::Sandbox sandbox;
        held = std::make_unique<TCaptureChannel>();
        ASSERT_TRUE(held->Append(QStringLiteral("/kept.tif")));
    }
    EXPECT_EQ(held->Peek(), QStringLiteral("/kept.tif\r\n"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/dev/shm") + held->Key()));
}

TEST(CaptureChannelTest, WritersOfSeveralProcessesLoseNoLine)
{
    qvtest::Sandbox sandbox;
    TCaptureChannel reader;
    ASSERT_TRUE(reader.Open());
    constexpr int Writers = 4;
    constexpr int Lines = 50;
    pid_t children[Writers];
    for (int w = 0; w < Writers; ++w) {
        children[w] = ::fork();
        if (children[w] == 0) {
            TCaptureChannel writer;
            bool ok = true;
            for (int i = 0; i < Lines; ++i)
                ok = writer.Append(QStringLiteral("/w%1-%2.tif").arg(w).arg(i)) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    // The reader takes text while the writers append: a line is either taken or still there.
    QStringList lines;
    for (int w = 0; w < Writers; ++w) {
        lines += reader.Take().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        int status = -1;
        ASSERT_EQ(::waitpid(children[w], &status, 0), children[w]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    lines += reader.Take().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), Writers * Lines);
    lines.removeDuplicates();
    EXPECT_EQ(lines.size(), Writers * Lines);
}

TEST(CaptureChannelTest, TheBlockIsPrivateAndGoesWithItsLastUser)
{
    qvtest::Sandbox sandbox;
    const QString object = QStringLiteral("/dev/shm") + TCaptureChannel().Key();
    {
        TCaptureChannel client;
        ASSERT_TRUE(client.Open());
        EXPECT_EQ(QFileInfo(object).permissions() &
                      ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                  QFile::Permissions());
        {
            TCaptureChannel printerSide;
            ASSERT_TRUE(printerSide.Append(QStringLiteral("/a.tif")));
        }
        EXPECT_TRUE(QFileInfo::exists(object)); // the client still reads it
        EXPECT_EQ(client.Take(), QStringLiteral("/a.tif\r\n"));
    }
    EXPECT_FALSE(QFileInfo::exists(object));

    // A block of that name that others may read was not made by this user's programs: not used.
    const QByteArray name = QFile::encodeName(TCaptureChannel().Key());
    const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const auto removeBlock = qScopeGuard([&] {
        ::close(fd);
        ::shm_unlink(name.constData());
    });
    ASSERT_EQ(::fchmod(fd, 0644), 0);
    ASSERT_EQ(::ftruncate(fd, TCaptureChannel::BlockSize), 0);
    TCaptureChannel channel;
    QString error;
    EXPECT_FALSE(channel.Open(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("not this user's own"))) << error.toStdString();
    EXPECT_FALSE(channel.Append(QStringLiteral("/b.tif")));
}

TEST(CaptureChannelTest, ABlockAnotherUserMadeUnderANameAnyoneCanWorkOutStopsNothing)
{
    qvtest::Sandbox sandbox;
    // The name made of the user id and the folder alone, which every user of the machine can work out.
    const QByteArray spool =
        QFile::encodeName(QDir::cleanPath(UserFolders::CaptureFolder() + QStringLiteral("Printer")));
    const QByteArray guessed = "/quorvane-capture-" + QByteArray::number(::geteuid()) + '-' +
                               QCryptographicHash::hash(spool, QCryptographicHash::Sha256).toHex().left(32);
    // Made by another user where there is one to be, else by this user but open to others: either
    // way not this user's own block.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::shm_open(guessed.constData(), O_RDWR | O_CREAT | O_EXCL, 0644);
        ::_exit(fd >= 0 && ::fchmod(fd, 0644) == 0 && ::ftruncate(fd, TCaptureChannel::BlockSize) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct Unlink
    {
        QByteArray name;
        ~Unlink() { ::shm_unlink(name.constData()); }
    } unlink{guessed};

    TCaptureChannel client;
    QString error;
    ASSERT_TRUE(client.Open(&error)) << error.toStdString();
    EXPECT_NE(QFile::encodeName(client.Key()), guessed);
    TCaptureChannel printerSide;
    ASSERT_TRUE(printerSide.Append(QStringLiteral("/a.tif"), &error)) << error.toStdString();
    EXPECT_EQ(client.Take(), QStringLiteral("/a.tif\r\n"));
    // The secret that makes the name is the user's alone.
    EXPECT_EQ(QFileInfo(UserFolders::CaptureFolder() + QStringLiteral("capture.key")).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

TEST(CaptureChannelTest, EachUserTempFolderHasItsOwnBlock)
{
    qvtest::Sandbox one;
    TCaptureChannel first;
    ASSERT_TRUE(first.Append(QStringLiteral("/one.tif")));
    qvtest::Sandbox two;
    TCaptureChannel second;
    EXPECT_EQ(second.Peek(), QString());
    EXPECT_NE(first.Key(), second.Key());
}

} // namespace
