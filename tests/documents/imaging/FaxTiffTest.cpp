/*
 * Exercises the fax TIFF conversions end to end: bitmap pages are saved as BMP files, joined into
 * one multi-page CCITT Group 4 TIFF, and read back page by page or split into numbered BMP files.
 * The tags are checked through the tiffinfo tool and the query functions, and the G4 coder is
 * compared byte for byte with libtiff's. Further tests cover merging with resampling to the first
 * file's resolution, in-place resolution and minimum-height rewrites, and numbered temporary
 * copies. Read and query failures return -1, while writer and rewrite failures throw EImageError;
 * each test works in its own Sandbox.
 */
#include "commons_clients/imaging/BlackWhiteConversion.h"
#include "documents/imaging/BitmapFile.h"
#include "documents/imaging/FaxTiffWriter.h"
#include "documents/imaging/ImageError.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/system/ProcessRunner.h"
#include "tests/common/FaxTestPages.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

using faxtest::patternPage;
using faxtest::samePixels;

namespace {

// Writes pages as BMP files and then as one fax TIFF.
QString writeFax(const qvtest::Sandbox &box, const QString &name, const QList<QImage> &pages, int yRes = 196,
                 int xRes = 204)
{
    // Each page goes to name plus its index, such as odd0.bmp and odd1.bmp. EXPECT is used rather
    // than ASSERT because gtest's fatal assertions need a function that returns void.
    QStringList files;
    for (int i = 0; i < pages.size(); ++i) {
        files << box.path(name + QString::number(i) + ".bmp");
        EXPECT_TRUE(TBitmapFile::Save(pages[i], files.last()));
    }
    const QString tiff = box.path(name + ".tif");
    // The argument order is vertical resolution before horizontal, while tiffinfo prints
    // horizontal first ("204, 196"). Kind 0 is passed; other tests pass kinds 1 to 8, which
    // Color2BW also takes. A result of 1 means success.
    EXPECT_EQ(TTIFFConversion::ConvertFaxBMPToTIFF(files, tiff, 0, yRes, xRes), 1);
    return tiff;
}

// Page numbers start at 1; page 0 and numbers past the last page give a null image, as the first
// test shows.
QImage page(const QString &tiff, int number) { return TTIFFConversion::GetFaxTIFFAsBitmap(tiff, number); }

} // namespace

TEST(FaxTiff, ThreePageFaxHasTheFaxTagsAndReadsBackIdentical)
{
    qvtest::Sandbox box;
    // Each of the three pages gets its own pattern number, so pages written or read in the wrong
    // order would fail the pixel checks.
    const QList<QImage> pages{patternPage(1728, 2200, 1), patternPage(1728, 2200, 2), patternPage(1728, 2200, 3)};
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files << box.path(QString("p%1.bmp").arg(i));
        ASSERT_TRUE(TBitmapFile::Save(pages[i], files.last()));
    }
    const QString tiff = box.path("fax.tif");
    // The arguments are kind 5, 196 lines and 204 dots per inch, then the Software and
    // ImageDescription texts that tiffinfo must find on every page.
    ASSERT_EQ(TTIFFConversion::ConvertFaxBMPToTIFF(files, tiff, 5, 196, 204, "Quorvane Client", "page text"), 1);

    // tiffinfo prints one block per directory, so a count of 3 for a line means every page carries
    // that tag.
    const QString info = faxtest::runTool("/usr/bin/tiffinfo", {tiff});
    EXPECT_EQ(info.count("TIFF Directory at offset"), 3) << info.toStdString();
    EXPECT_EQ(info.count("Image Width: 1728 Image Length: 2200"), 3);
    EXPECT_EQ(info.count("Resolution: 204, 196 pixels/inch"), 3);
    EXPECT_EQ(info.count("Compression Scheme: CCITT Group 4"), 3);
    EXPECT_EQ(info.count("Photometric Interpretation: min-is-white"), 3);
    // Rows per strip equal to the page length means each page is written as a single strip.
    EXPECT_EQ(info.count("Rows/Strip: 2200"), 3);
    EXPECT_EQ(info.count("Software: Quorvane Client"), 3);
    EXPECT_EQ(info.count("ImageDescription: page text"), 3);

    EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(tiff), 3);
    EXPECT_EQ(TTIFFConversion::GetTIFFResX(tiff), 204);
    EXPECT_EQ(TTIFFConversion::GetTIFFResY(tiff), 196);
    // Every page is 2200 lines long, so the greatest length is 2200.
    EXPECT_EQ(TTIFFConversion::GetTIFFMaxLength(tiff), 2200);

    const QString folder = box.path("pages");
    // An empty prefix gives bare three-digit, 1-based names; the prefix "p" in a later test gives
    // p001.bmp.
    ASSERT_EQ(TTIFFConversion::ConvertFaxTIFFToBMP(tiff, folder, ""), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"001.bmp", "002.bmp", "003.bmp"}));
    for (int i = 0; i < 3; ++i) {
        // arg(i + 1, 3, 10, '0') builds the same padded name; for example i = 0 gives "001".
        EXPECT_TRUE(samePixels(TBitmapFile::Load(folder + QString("/%1.bmp").arg(i + 1, 3, 10, QChar('0'))), pages[i]));
        EXPECT_TRUE(samePixels(page(tiff, i + 1), pages[i]));
    }
    EXPECT_TRUE(page(tiff, 4).isNull());
    EXPECT_TRUE(page(tiff, 0).isNull());

    // Written back from the page files: three G4 directories of the same size.
    const QString again = box.path("again.tif");
    // Feeding the split files back in proves that the BMPs ConvertFaxTIFFToBMP writes are valid
    // input for the writer.
    QStringList read;
    for (int i = 1; i <= 3; ++i)
        read << folder + QString("/%1.bmp").arg(i, 3, 10, QChar('0'));
    ASSERT_EQ(TTIFFConversion::ConvertFaxBMPToTIFF(read, again, 0, 196, 204), 1);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(samePixels(page(again, i), pages[i - 1]));
}

TEST(FaxTiff, WidthsThatAreNoMultipleOfEightKeepEveryDot)
{
    qvtest::Sandbox box;
    // 1730 dots are 216 whole bytes plus 2 dots, so the dots set at x 1728 and 1729 live in the
    // last, partly used byte and would be lost if that byte were cut or masked.
    QImage odd = patternPage(1730, 120, 4);
    odd.setPixel(1729, 60, 0);
    odd.setPixel(1728, 61, 0);
    // The 13-dot second page (one byte plus 5 dots) tests the same thing on a tiny page that
    // follows a wide one.
    const QString tiff = writeFax(box, "odd", {odd, patternPage(13, 5, 2)});
    EXPECT_TRUE(samePixels(page(tiff, 1), odd));
    EXPECT_TRUE(samePixels(page(tiff, 2), patternPage(13, 5, 2)));
    EXPECT_TRUE(faxtest::runTool("/usr/bin/tiffinfo", {"-D", tiff}).contains("Image Width: 1730"));
}

TEST(FaxTiff, PalettesAndPhotometricDecideBlack)
{
    qvtest::Sandbox box;
    // A BMP whose palette lists white first is still written black on white.
    QImage reversed(16, 2, QImage::Format_Mono);
    // Index 0 is white and fill(0) clears the page to white; the single index-1 dot is black. A
    // writer that copied the indices as bits would turn the page negative.
    reversed.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    reversed.fill(0);
    reversed.setPixel(3, 1, 1);
    const QString tiff = writeFax(box, "reversed", {reversed});
    EXPECT_TRUE(samePixels(page(tiff, 1), reversed));

    // Min-is-black data: a set bit is white.
    faxtest::RawPage minIsBlack;
    // 16 dots make two bytes per row, so the four data bytes are exactly two rows.
    minIsBlack.width = 16;
    minIsBlack.height = 2;
    minIsBlack.photometric = PHOTOMETRIC_MINISBLACK;
    minIsBlack.data = {0xff, 0xff, 0x7f, 0xff}; // all white but the first dot of the second row
    ASSERT_TRUE(faxtest::writeRawTiff(box.path("black.tif"), {minIsBlack}));
    const QImage read = page(box.path("black.tif"), 1);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.pixelColor(0, 1), QColor(Qt::black));
    EXPECT_EQ(read.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(read.pixelColor(0, 0), QColor(Qt::white));
}

TEST(FaxTiff, UnreadablePagesGiveMinusOne)
{
    qvtest::Sandbox box;
    faxtest::RawPage fax;
    // The first page keeps RawPage's defaults and converts; the second is 8-bit grey, which the
    // fax reader refuses.
    faxtest::RawPage grey;
    grey.bits = 8;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    ASSERT_TRUE(faxtest::writeRawTiff(box.path("mixed.tif"), {fax, grey}));
    // With prefix "p", page files are named p001.bmp and onward.
    EXPECT_EQ(TTIFFConversion::ConvertFaxTIFFToBMP(box.path("mixed.tif"), box.path("out"), "p"), -1);
    EXPECT_TRUE(QFile::exists(box.path("out/p001.bmp"))); // the page before stays
    EXPECT_FALSE(QFile::exists(box.path("out/p002.bmp")));
    EXPECT_TRUE(page(box.path("mixed.tif"), 2).isNull());

    faxtest::RawPage rgb;
    // Three 8-bit samples per dot make an RGB page, which is refused just like grey.
    rgb.samples = 3;
    rgb.bits = 8;
    rgb.photometric = PHOTOMETRIC_RGB;
    ASSERT_TRUE(faxtest::writeRawTiff(box.path("rgb.tif"), {rgb}));
    EXPECT_EQ(TTIFFConversion::ConvertFaxTIFFToBMP(box.path("rgb.tif"), box.path("out2"), ""), -1);

    // A strip that holds fewer rows than the page claims.
    const QString tiff = writeFax(box, "whole", {patternPage(64, 40, 1)});
    QByteArray bytes = qvtest::readFile(tiff);
    // The file is emptied before only the first 30 bytes are written back.
    QFile::resize(tiff, 0);
    bytes.truncate(30); // header and the start of the data; the directory is gone too
    qvtest::writeFile(tiff, bytes);
    EXPECT_EQ(TTIFFConversion::ConvertFaxTIFFToBMP(tiff, box.path("out3"), ""), -1);

    // The checks cover both a path that never existed and one that differs from an existing file
    // by a suffix; each query and conversion reports -1.
    for (const QString &missing : {box.path("none.tif"), box.path("mixed.tif") + "x"}) {
        EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(missing), -1);
        EXPECT_EQ(TTIFFConversion::GetTIFFResX(missing), -1);
        EXPECT_EQ(TTIFFConversion::GetTIFFMaxLength(missing), -1);
        EXPECT_EQ(TTIFFConversion::ConvertFaxTIFFToBMP(missing, box.path("out4"), ""), -1);
    }
}

TEST(FaxTiff, PagesWithoutBitsOrSamplesTagAreRefused)
{
    // Both tags left out would default to 1 and pass as a fax page; each one missing must refuse it.
    const struct
    {
        // Each flag says whether that tag is written. The both-true case is the control: it must
        // convert, which shows the refusals come from the missing tag and not from how the file
        // was built.
        bool bits, samples;
    } cases[] = {{false, true}, {true, false}, {false, false}, {true, true}};
    for (const auto &c : cases) {
        qvtest::Sandbox box;
        const QString tiff = box.path("tags.tif");
        TIFF *tif = TIFFOpen(tiff.toLocal8Bit().constData(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(16));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(4));
        if (c.bits)
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        if (c.samples)
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(4));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // 16 dots are 2 bytes per row, so 4 rows are 8 bytes. Each 0xf0 byte sets the first four
        // dots of its eight.
        std::vector<uint8_t> rows(4 * 2, 0xf0);
        ASSERT_GE(TIFFWriteEncodedStrip(tif, 0, rows.data(), tmsize_t(rows.size())), 0);
        TIFFWriteDirectory(tif);
        TIFFClose(tif);
        // libtiff writes BitsPerSample itself when it is left out: drop it from the file.
        if (!c.bits) {
            tif = TIFFOpen(tiff.toLocal8Bit().constData(), "r+");
            ASSERT_NE(tif, nullptr);
            // The tag is removed and the directory rewritten in place, so the file really lacks
            // BitsPerSample.
            TIFFUnsetField(tif, TIFFTAG_BITSPERSAMPLE);
            TIFFRewriteDirectory(tif);
            TIFFClose(tif);
        }
        // Only the complete page converts with 1 and reads as an image; each incomplete one gives
        // -1 and a null image.
        const bool complete = c.bits && c.samples;
        EXPECT_EQ(TTIFFConversion::ConvertFaxTIFFToBMP(tiff, box.path("out"), ""), complete ? 1 : -1)
            << c.bits << c.samples;
        EXPECT_EQ(page(tiff, 1).isNull(), !complete) << c.bits << c.samples;
    }
}

TEST(FaxTiff, ShortOrCutStripsGiveNoGarbage)
{
    qvtest::Sandbox box;
    // Two strips of 40 rows, the second holding only 10: the page is refused.
    TIFF *tif = TIFFOpen(box.path("short.tif").toLocal8Bit().constData(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(64));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(80));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(40));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    std::vector<uint8_t> rows(40 * 8, 0);
    TIFFWriteEncodedStrip(tif, 0, rows.data(), 40 * 8);
    // Strip 1 should hold 40 rows, which is 320 bytes, but gets only 10 rows (80 bytes), so 30
    // rows are missing.
    TIFFWriteEncodedStrip(tif, 1, rows.data(), 10 * 8);
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
    EXPECT_TRUE(page(box.path("short.tif"), 1).isNull());
    EXPECT_EQ(TTIFFConversion::ConvertFaxTIFFToBMP(box.path("short.tif"), box.path("out"), ""), -1);

    // A G4 page that claims more lines than its data holds: the missing lines come out white.
    const QImage black = [] {
        QImage p(64, 40, QImage::Format_Mono);
        // The table puts black at index 0, and fill(0) makes all 40 lines black; the loop below
        // expects index 1 to be white.
        p.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        p.fill(0);
        return p;
    }();
    const QString g4 = writeFax(box, "g4", {black});
    tif = TIFFOpen(g4.toLocal8Bit().constData(), "r+");
    ASSERT_NE(tif, nullptr);
    // Length and rows per strip are raised to 80 while the G4 data still codes only 40 lines.
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(80));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(80));
    TIFFRewriteDirectory(tif);
    TIFFClose(tif);
    // The decoder reports the early end as a warning, not a failure: the page is read in full.
    const QImage longer = page(g4, 1);
    ASSERT_FALSE(longer.isNull());
    ASSERT_EQ(longer.size(), QSize(64, 80));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(longer.pixelIndex(x, y), y < 40 ? 0 : 1) << x << "," << y;
    // Splitting the same file must succeed too and write the same 64 by 80 picture.
    EXPECT_EQ(TTIFFConversion::ConvertFaxTIFFToBMP(g4, box.path("out5"), ""), 1);
    EXPECT_TRUE(samePixels(TBitmapFile::Load(box.path("out5/001.bmp")), longer));
}

TEST(FaxTiff, WriterTurnsSidewaysPagesAndDithersColour)
{
    qvtest::Sandbox box;
    // The lying page is 2200 wide and 1728 tall, so the writer has to turn it; the upright page
    // has the two numbers the other way round.
    const QImage lying = patternPage(2200, 1728, 5);
    const QImage upright = patternPage(1728, 2200, 6);
    ASSERT_TRUE(TBitmapFile::Save(lying, box.path("lying.bmp")));
    ASSERT_TRUE(TBitmapFile::Save(upright, box.path("upright.bmp")));
    // A flat mid-grey RGB strip has no black or white of its own, so its dots come only from the
    // kind-3 conversion.
    QImage grey(1728, 100, QImage::Format_RGB888);
    grey.fill(qRgb(100, 100, 100));
    ASSERT_TRUE(TBitmapFile::Save(grey, box.path("grey.bmp")));

    const QString tiff = box.path("t.tif");
    ASSERT_EQ(TTIFFConversion::ConvertFaxBMPToTIFF(
                  {box.path("lying.bmp"), box.path("upright.bmp"), box.path("grey.bmp")}, tiff, 3, 196, 204),
              1);
    QImage turned = lying;
    // Qt's rotate(90) on y-down images turns the page clockwise; the writer must turn it the same
    // way.
    turned = turned.transformed(QTransform().rotate(90));
    EXPECT_TRUE(samePixels(page(tiff, 1), turned));
    EXPECT_TRUE(samePixels(TBitmapFile::Load(box.path("lying.bmp")), turned)); // saved back upright
    EXPECT_TRUE(samePixels(page(tiff, 2), upright));
    const QImage dithered = page(tiff, 3);
    EXPECT_EQ(dithered.pixelIndex(0, 99), 1); // 2x2 pattern from the bottom row
    EXPECT_EQ(dithered.pixelIndex(1, 99), 0);
    EXPECT_EQ(dithered.pixelIndex(1, 98), 1);
}

namespace {

// The same picture as a BMP whose rows are stored top row first (negative height).
QByteArray topDownBmp(const QByteArray &bottomUp)
{
    // The helper reads three little-endian 32-bit header fields as stored: the pixel data offset
    // (10), width (18) and height (22). It assumes a 24-bit BMP, which the caller asserts.
    QByteArray out = bottomUp;
    const auto at = [&](int offset) {
        qint32 v;
        std::memcpy(&v, bottomUp.constData() + offset, 4);
        return v;
    };
    const qint32 pixels = at(10), width = at(18), height = at(22);
    const qint32 negative = -height;
    std::memcpy(out.data() + 22, &negative, 4);
    // Rows of 24-bit dots are padded to four bytes. For width 37: 111 bytes, (111 + 3) / 4 * 4 =
    // 112.
    const qsizetype stride = (qsizetype(width) * 3 + 3) / 4 * 4;
    // Output row r takes stored row height - 1 - r, so with the negated height the first stored
    // row is the top row.
    for (qint32 row = 0; row < height; ++row)
        std::memcpy(out.data() + pixels + row * stride, bottomUp.constData() + pixels + (height - 1 - row) * stride,
                    size_t(stride));
    return out;
}

} // namespace

TEST(FaxTiff, ColourBmpPagesGiveThePixelsOfTheConvertedBitmap)
{
    // 24-bit BMP pages are dithered while they are read; the pixels must be those of loading the
    // page and converting it, for every kind, odd sizes and rows stored either way.
    const QSize sizes[] = {{37, 11}, {64, 2}, {203, 7}, {5, 19}, {18, 16}};
    for (const QSize size : sizes) {
        qvtest::Sandbox box;
        QImage colour(size, QImage::Format_RGB888);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                colour.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xff, (x * x + y * 5) & 0xff, (y * 29 + x * 3) & 0xff));
        const QString bottomUp = box.path("bottomup.bmp"), topDown = box.path("topdown.bmp");
        ASSERT_TRUE(TBitmapFile::Save(colour, bottomUp));
        ASSERT_EQ(faxtest::bmpBits(bottomUp), 24);
        ASSERT_TRUE(qvtest::writeFile(topDown, topDownBmp(qvtest::readFile(bottomUp))));
        // Both files must load the same image before they are used, which checks the helper
        // itself.
        ASSERT_EQ(TBitmapFile::Load(topDown), TBitmapFile::Load(bottomUp));
        for (int kind = 1; kind <= 8; ++kind)
            for (const QString &bmp : {bottomUp, topDown}) {
                QImage expected = TBitmapFile::Load(bmp);
                // The same seed is set before the reference conversion and before the writer, so
                // any kind that draws random numbers draws the same ones in both.
                TBlackWhiteConversion::SeedRandom(11);
                TBlackWhiteConversion::Color2BW(expected, kind);
                const QString tiff = box.path("out.tif");
                TBlackWhiteConversion::SeedRandom(11);
                ASSERT_EQ(TTIFFConversion::ConvertFaxBMPToTIFF({bmp}, tiff, kind, 196, 204), 1);
                EXPECT_TRUE(samePixels(page(tiff, 1), expected))
                    << "kind " << kind << ", " << size.width() << "x" << size.height() << ", "
                    << QFileInfo(bmp).fileName().toStdString();
            }
    }
}

TEST(FaxTiff, G4DataIsByteForByteWhatLibtiffWrites)
{
    // Our own G4 coder against libtiff's on the pages that reach every branch: long runs of both
    // colours (make-up codes up to 2560 and their repeats), noise (pass and horizontal modes),
    // rows moved by up to three dots (vertical modes), a black first dot, widths that end within
    // a byte or a 64-dot word.
    struct Case
    {
        const char *name;
        int width, height;
        std::function<bool(int x, int y)> black;
    };
    // A fixed seed keeps the noise, and so the expected bytes, the same on every run.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(8000 * 64);
    for (uint8_t &byte : noise)
        byte = uint8_t(random());
    // A dot is black when the low two bits of its noise byte are zero, about one dot in four. The
    // index wraps modulo the 512000 noise bytes.
    const auto noisy = [&](int x, int y) { return (noise[size_t(y * 8000 + x) % noise.size()] & 3) == 0; };
    // Every terminating and make-up code of both colours, and the repeated 2560 of longer runs:
    // each length twice, so that both colours have it, in rows between white ones, so that they
    // are coded as runs.
    std::vector<int> lengths;
    // Lengths 1 to 63 are the terminating codes.
    for (int length = 1; length < 64; ++length)
        lengths.push_back(length);
    for (int makeUp = 64; makeUp <= 2560; makeUp += 64)
        lengths.push_back(makeUp + makeUp / 64 % 64);
    lengths.insert(lengths.end(), {2623, 2624, 5184, 5185});
    constexpr int RunsWidth = 12000;
    std::vector<std::vector<bool>> runRows;
    // Each length is laid down as a white run followed by a black run of the same length. A row
    // takes lengths while the pair still fits in 12000 dots and is then padded with white; an
    // all-white row goes in before each run row.
    for (size_t next = 0; next < lengths.size();) {
        std::vector<bool> row;
        // Every pair must fit in an empty row, so no length may exceed 6000; the largest here,
        // 5185, needs 10370 dots.
        for (; next < lengths.size() && row.size() + 2 * size_t(lengths[next]) <= RunsWidth; ++next) {
            row.insert(row.end(), size_t(lengths[next]), false);
            row.insert(row.end(), size_t(lengths[next]), true);
        }
        row.resize(RunsWidth, false);
        runRows.push_back(std::vector<bool>(RunsWidth, false));
        runRows.push_back(row);
    }
    const auto runs = [&](int x, int y) { return bool(runRows[size_t(y)][size_t(x)]); };
    const Case cases[] = {
        {"white", 1728, 3, [](int, int) { return false; }},
        {"black", 1728, 3, [](int, int) { return true; }},
        {"black first dot", 13, 4, [](int x, int y) { return x == 0 || (x + y) % 5 == 0; }},
        {"noise", 1728, 40, noisy},
        {"noise, odd width", 203, 30, noisy},
        {"noise, one dot wide", 1, 20, noisy},
        {"noise, 65 dots", 65, 20, noisy},
        {"every run length", RunsWidth, int(runRows.size()), runs},
        {"slanted edges", 1000, 60, [](int x, int y) { return ((x + (y * 7) % 4 - (y % 3)) / 37) % 2 == 1; }},
    };
    qvtest::Sandbox box;
    for (const Case &c : cases) {
        // Rows are packed one bit per dot, most significant bit first. For example width 203 gives
        // 26 bytes, and x = 0 sets 0x80.
        const qsizetype rowBytes = (c.width + 7) / 8;
        QByteArray rows(rowBytes * c.height, 0);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (c.black(x, y))
                    rows[y * rowBytes + x / 8] = char(rows[y * rowBytes + x / 8] | (0x80 >> (x % 8)));
        faxtest::RawPage page;
        page.width = c.width;
        page.height = c.height;
        // writeRawTiff has libtiff do the G4 coding; the raw bytes of strip 0 read back from that
        // file are the reference.
        page.compression = COMPRESSION_CCITTFAX4;
        page.data.assign(rows.begin(), rows.end());
        const QString tiff = box.path("libtiff.tif");
        ASSERT_TRUE(faxtest::writeRawTiff(tiff, {page})) << c.name;
        TIFF *in = TIFFOpen(QFile::encodeName(tiff).constData(), "r");
        ASSERT_NE(in, nullptr);
        QByteArray expected(qsizetype(TIFFGetStrileByteCount(in, 0)), 0);
        ASSERT_EQ(TIFFReadRawStrip(in, 0, expected.data(), tmsize_t(expected.size())), expected.size()) << c.name;
        TIFFClose(in);
        // The two sides are compared as hex strings so a mismatch prints readable bytes.
        EXPECT_EQ(TFaxTiffWriter::CompressG4(rows, c.width, c.height).toHex(), expected.toHex()) << c.name;
    }
}

TEST(FaxTiff, ManyPagesKeepTheirOrderAndTagsWhenCompressedSideBySide)
{
    // Colour pages are dithered and compressed by several workers; pages that go the general way
    // (a lying page, a black-and-white one) sit between them and everything must stay in order.
    qvtest::Sandbox box;
    // Page 4 is already black and white and page 9 lies on its side; these take the general path
    // between the colour pages.
    constexpr int Count = 13;
    QStringList files;
    QList<QImage> expected;
    for (int i = 0; i < Count; ++i) {
        QImage colour;
        if (i == 4)
            colour = patternPage(203, 300, i); // black and white already
        else if (i == 9)
            colour = QImage(2200, TTIFFConversion::FaxWidth, QImage::Format_RGB888); // lies on its side
        else
            colour = QImage(203, 300, QImage::Format_RGB888);
        if (colour.format() == QImage::Format_RGB888)
            for (int y = 0; y < colour.height(); ++y)
                for (int x = 0; x < colour.width(); ++x)
                    colour.setPixel(x, y, qRgb((x * (i + 3) + y) & 0xff, (y * (i + 1)) & 0xff, (x ^ y ^ i) & 0xff));
        files << box.path(QStringLiteral("p%1.bmp").arg(i));
        ASSERT_TRUE(TBitmapFile::Save(colour, files.last()));
        QImage bw = TBitmapFile::Load(files.last());
        // The expected page 9 is turned the way the writer turns lying pages, then converted with
        // kind 5, the same kind passed to the writer.
        if (i == 9)
            bw = bw.transformed(QTransform().rotate(90));
        TBlackWhiteConversion::Color2BW(bw, 5);
        expected << bw;
    }

    const QString tiff = box.path("many.tif");
    ASSERT_EQ(TTIFFConversion::ConvertFaxBMPToTIFF(files, tiff, 5, 196, 204, "QuorvaneTest", "order"), 1);
    ASSERT_EQ(TTIFFConversion::GetTIFFPageCount(tiff), Count);
    for (int i = 0; i < Count; ++i)
        EXPECT_TRUE(samePixels(page(tiff, i + 1), expected[i])) << "page " << i + 1;
    const TProcessResult info = TProcessRunner::Run(QStringLiteral("tiffinfo"), {tiff}, 30000);
    // Every one of the 13 directories must carry both texts, including the pages that took the
    // general path.
    EXPECT_EQ(info.standardOutput.count("Software: QuorvaneTest"), Count);
    EXPECT_EQ(info.standardOutput.count("ImageDescription: order"), Count);
}

TEST(FaxTiff, ColourPageFilesAreTheBmpQtWritesAndReadBack)
{
    // Colour pages are written by our own BMP writer: rows bottom up, blue first, padded to four
    // bytes. Compared byte for byte with Qt's writer, across the paddings.
    qvtest::Sandbox box;
    // Widths 1, 2, 3, 5, 37 and 1728 give rows of 3, 6, 9, 15, 111 and 5184 bytes, so padding of
    // 3, 2, 1 and 0 bytes all occur.
    const QSize sizes[] = {{1, 1}, {2, 3}, {3, 2}, {5, 7}, {37, 11}, {1728, 4}};
    for (const QSize size : sizes) {
        QImage colour(size, QImage::Format_RGB888);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                colour.setPixel(x, y, qRgb((x * 37 + y) & 0xff, (y * 91 + 7) & 0xff, (x * 5 + y * 3 + 200) & 0xff));
        const QString ours = box.path("ours.bmp"), qts = box.path("qt.bmp");
        ASSERT_TRUE(TBitmapFile::Save(colour, ours));
        ASSERT_TRUE(colour.save(qts, "BMP"));
        EXPECT_EQ(qvtest::readFile(ours), qvtest::readFile(qts)) << size.width() << "x" << size.height();
        EXPECT_TRUE(samePixels(TBitmapFile::Load(ours), colour)) << size.width() << "x" << size.height();
    }
    // A save into a missing folder returns false, and no file with "part" in its name may stay
    // behind in the sandbox root.
    EXPECT_FALSE(TBitmapFile::Save(QImage(4, 4, QImage::Format_RGB888), box.path("no/such/folder/x.bmp")));
    EXPECT_EQ(QDir(box.root()).entryList(QDir::Files | QDir::Hidden).filter("part").size(), 0);
}

TEST(FaxTiff, WriterFailuresRaiseAndLeaveNoFile)
{
    qvtest::Sandbox box;
    ASSERT_TRUE(TBitmapFile::Save(patternPage(64, 64, 1), box.path("good.bmp")));
    // The file starts with the BMP signature but holds no valid header, so it fails only once it
    // is parsed.
    qvtest::writeFile(box.path("broken.bmp"), "BM not really");
    const QString target = box.path("out.tif");
    // The target already exists, so the test can show that a failed write leaves its old content
    // in place.
    qvtest::writeFile(target, "previous");

    EXPECT_THROW(
        TTIFFConversion::ConvertFaxBMPToTIFF({box.path("good.bmp"), box.path("broken.bmp")}, target, 0, 98, 204),
        EImageError);
    EXPECT_THROW(TTIFFConversion::ConvertFaxBMPToTIFF({box.path("missing.bmp")}, target, 0, 98, 204), EImageError);
    EXPECT_EQ(qvtest::readFile(target), "previous");
    EXPECT_EQ(QDir(box.root()).entryList(QDir::Files | QDir::Hidden).filter("part").size(), 0);

    // An output folder that does not exist throws too, rather than returning -1.
    EXPECT_THROW(
        TTIFFConversion::ConvertFaxBMPToTIFF({box.path("good.bmp")}, box.path("no/such/folder/x.tif"), 0, 98, 204),
        EImageError);
}

TEST(FaxTiff, MergeKeepsOrderAndResamplesToTheFirstResolution)
{
    qvtest::Sandbox box;
    QList<QImage> many;
    // Heights 300 to 311 make every page differ in size as well as in pattern.
    for (int i = 0; i < 12; ++i)
        many << patternPage(1728, 300 + i, i);
    const QString a = writeFax(box, "a", many.mid(0, 11), 98);
    const QString b = writeFax(box, "b", many.mid(11), 98);
    const QImage fine = patternPage(1728, 400, 20);
    const QString c = writeFax(box, "c", {fine}, 196);

    const QString merged = box.path("merged.tif");
    // The first file's 98 lines per inch decide the resolution; the single page of c was written
    // at 196.
    ASSERT_EQ(TTIFFConversion::MergeTIFFFiles({a, b, c}, merged), 1);
    ASSERT_EQ(TTIFFConversion::GetTIFFPageCount(merged), 13);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(samePixels(page(merged, i + 1), many[i])) << i;
    // The fine page comes out at normal resolution: half as many lines, every other one.
    const QImage halved = page(merged, 13);
    ASSERT_EQ(halved.size(), QSize(1728, 200));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 1728; x += 97)
            ASSERT_EQ(halved.pixelIndex(x, y), fine.pixelIndex(x, 2 * y)) << x << "," << y;
    const QString info = faxtest::runTool("/usr/bin/tiffinfo", {merged});
    EXPECT_EQ(info.count("Resolution: 204, 98 pixels/inch"), 13);

    // And the other way round: normal pages double their lines in a fine fax.
    const QString merged2 = box.path("merged2.tif");
    ASSERT_EQ(TTIFFConversion::MergeTIFFFiles({c, b}, merged2), 1);
    // Now the fine file comes first, so b's 311-line page doubles to 622 lines.
    EXPECT_EQ(page(merged2, 2).height(), 2 * 311);
    EXPECT_EQ(TTIFFConversion::GetTIFFResY(merged2), 196);

    // A source that cannot be read fails the merge instead of dropping its pages.
    EXPECT_EQ(TTIFFConversion::MergeTIFFFiles({a, box.path("missing.tif")}, box.path("m3.tif")), -1);
    EXPECT_FALSE(QFile::exists(box.path("m3.tif")));
    EXPECT_EQ(TTIFFConversion::MergeTIFFFiles({}, box.path("m4.tif")), -1);
}

TEST(FaxTiff, MergeWithoutResolutionWrites200)
{
    qvtest::Sandbox box;
    faxtest::RawPage bare;
    // The page is written without resolution tags, so the query gives -1 until the merge writes
    // 200 by 200.
    bare.withResolution = false;
    bare.width = 16;
    bare.height = 4;
    ASSERT_TRUE(faxtest::writeRawTiff(box.path("bare.tif"), {bare}));
    EXPECT_EQ(TTIFFConversion::GetTIFFResX(box.path("bare.tif")), -1);
    ASSERT_EQ(TTIFFConversion::MergeTIFFFiles({box.path("bare.tif")}, box.path("m.tif")), 1);
    EXPECT_EQ(TTIFFConversion::GetTIFFResX(box.path("m.tif")), 200);
    EXPECT_EQ(TTIFFConversion::GetTIFFResY(box.path("m.tif")), 200);
}

TEST(FaxTiff, ResolutionAndMinimumHeightRewrites)
{
    qvtest::Sandbox box;
    // At 98 lines per inch, the short page has 1100 lines and the tall one 1300.
    const QImage shortPage = patternPage(1728, 1100, 1), tallPage = patternPage(1728, 1300, 2);
    const QString tiff = writeFax(box, "f", {shortPage, tallPage}, 98);

    const QByteArray before = qvtest::readFile(tiff);
    // SetMinHeight returns 0 on success; when every page is already tall enough, the file stays
    // byte for byte the same.
    EXPECT_EQ(TTIFFConversion::SetMinHeight(tiff, 1100), 0);
    EXPECT_EQ(qvtest::readFile(tiff), before); // all tall enough: untouched

    // Raising the minimum to 1169 adds 69 lines to the first page only; every 17th of them is
    // checked for the white index 1.
    EXPECT_EQ(TTIFFConversion::SetMinHeight(tiff, 1169), 0);
    const QImage raised = page(tiff, 1);
    ASSERT_EQ(raised.size(), QSize(1728, 1169));
    EXPECT_TRUE(samePixels(raised.copy(0, 0, 1728, 1100), shortPage));
    for (int y = 1100; y < 1169; y += 17)
        EXPECT_EQ(raised.pixelIndex(5, y), 1);
    EXPECT_TRUE(samePixels(page(tiff, 2), tallPage));
    EXPECT_EQ(TTIFFConversion::GetTIFFResY(tiff), 98);

    // SetTIFFRes changes only the resolution tags; the page pixels stay as they were.
    EXPECT_EQ(TTIFFConversion::SetTIFFRes(tiff, 209, 100), 0);
    EXPECT_EQ(TTIFFConversion::GetTIFFResX(tiff), 209);
    EXPECT_EQ(TTIFFConversion::GetTIFFResY(tiff), 100);
    EXPECT_TRUE(samePixels(page(tiff, 2), tallPage));

    // The rewrites throw for a missing file, unlike the queries, which return -1.
    EXPECT_THROW(TTIFFConversion::SetTIFFRes(box.path("none.tif"), 1, 1), EImageError);
    EXPECT_THROW(TTIFFConversion::SetMinHeight(box.path("none.tif"), 1), EImageError);
}

TEST(FaxTiff, TemporaryCopiesTakeTheFirstFreeNumber)
{
    qvtest::Sandbox box;
    qvtest::writeFile(box.path("fax.tif"), "data");
    // The copy is named after the source with ~N before the suffix, with N the first free number
    // from 1. A missing source gives an empty string and no copy.
    EXPECT_EQ(TTIFFConversion::CopyAsTempFile(box.path("fax.tif")), box.path("fax~1.tif"));
    EXPECT_EQ(TTIFFConversion::CopyAsTempFile(box.path("fax.tif")), box.path("fax~2.tif"));
    EXPECT_EQ(qvtest::readFile(box.path("fax~2.tif")), "data");
    EXPECT_EQ(TTIFFConversion::CopyAsTempFile(box.path("missing.tif")), QString());
}
