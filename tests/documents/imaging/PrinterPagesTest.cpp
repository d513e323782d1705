/*
 * Tests how multi-page printer TIFFs become fax material. JPEG colour pages are split into
 * numbered BMP files beside the TIFF, and pages that cannot be decoded are skipped. Printed pages
 * are fitted to the fax width and height, and pages already at fax size are read straight from the
 * TIFF. Each test builds its input inside a qvtest::Sandbox, either through faxtest::writeRawTiff
 * or directly with libtiff. It then checks the output against known pixel colours or against
 * libtiff's RGBA reader. The near helper absorbs the loss JPEG brings to each channel.
 */
#include "documents/imaging/BitmapFile.h"
#include "documents/imaging/TIFFConversion.h"
#include "tests/common/FaxTestPages.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

#include "commons_clients/imaging/BlackWhiteConversion.h"

#include <tiffio.h>

#include <vector>

#include <gtest/gtest.h>

namespace {

// Builds a blue page whose top row is red, so after conversion or rotation a test can tell where
// the original top edge ended up.
QImage colourPage(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB888);
    page.fill(qRgb(30, 60, 200));
    for (int x = 0; x < width; ++x)
        page.setPixel(x, 0, qRgb(250, 10, 10));
    return page;
}

// A tolerance of 40 per channel absorbs JPEG loss: a red written as 250 passes if it reads back
// anywhere from 210 to 290.
bool near(int a, int b) { return std::abs(a - b) <= 40; }

} // namespace

TEST(PrinterPages, JpegColourTiffBecomesUprightBitmaps)
{
    qvtest::Sandbox box;
    // Two RGB pages compressed as JPEG, each filled from colourPage one scanline at a time, 64
    // pixels of 3 bytes per row.
    std::vector<faxtest::RawPage> pages(2);
    for (auto &p : pages) {
        p.width = 64;
        p.height = 48;
        p.bits = 8;
        p.samples = 3;
        p.photometric = PHOTOMETRIC_RGB;
        p.compression = COMPRESSION_JPEG;
        const QImage picture = colourPage(64, 48);
        for (int y = 0; y < 48; ++y)
            p.data.insert(p.data.end(), picture.constScanLine(y), picture.constScanLine(y) + 64 * 3);
    }
    // The second page is cut to 32 rows, both in its height and in its data, so each output file
    // must keep its own page's height.
    pages[1].height = 32;
    pages[1].data.resize(64 * 3 * 32);
    const QString tiff = box.path("printer/job.tif");
    QDir().mkpath(box.path("printer"));
    ASSERT_TRUE(faxtest::writeRawTiff(tiff, pages));
    // Confirms the pages really were stored as JPEG; otherwise the test would not reach the JPEG
    // decoding path.
    ASSERT_TRUE(faxtest::runTool("/usr/bin/tiffinfo", {tiff}).contains("JPEG"));

    // The list starts with a stale entry, and the expected result has exactly two names, so the
    // conversion must replace the list rather than append to it.
    QStringList files{"stale"};
    ASSERT_EQ(TTIFFConversion::ConvertTIFFJpegToBMPFiles(tiff, files), 2);
    EXPECT_EQ(files, QStringList({box.path("printer/1.bmp"), box.path("printer/2.bmp")}));
    const QImage first = TBitmapFile::Load(files[0]);
    ASSERT_EQ(first.size(), QSize(64, 48));
    EXPECT_EQ(faxtest::bmpBits(files[0]), 24);
    // Row 0 is red and row 30 is blue, so these two samples show that the bitmap is upright rather
    // than flipped.
    const QColor top = first.pixelColor(32, 0), below = first.pixelColor(32, 30);
    EXPECT_TRUE(near(top.red(), 250) && near(top.green(), 10) && near(top.blue(), 10)) << top.name().toStdString();
    EXPECT_TRUE(near(below.red(), 30) && near(below.blue(), 200)) << below.name().toStdString();
    EXPECT_EQ(TBitmapFile::Load(files[1]).size(), QSize(64, 32));

    // An empty path gives -1, while a path to a file that does not exist gives 0 pages and leaves
    // the list empty.
    EXPECT_EQ(TTIFFConversion::ConvertTIFFJpegToBMPFiles("", files), -1);
    EXPECT_EQ(TTIFFConversion::ConvertTIFFJpegToBMPFiles(box.path("missing.tif"), files), 0);
    EXPECT_TRUE(files.isEmpty());
}

TEST(PrinterPages, PrinterJpegPagesKeepTheirOrderAndEveryPixelOfTheGeneralReader)
{
    // As the fax printer writes them: JPEG in YCbCr, strips of 16 rows, the last one short, and
    // enough pages that several are decoded at once.
    qvtest::Sandbox box;
    const QString tiff = box.path("job.tif");
    // With 16 rows per strip, a 50-row page is stored as strips of 16, 16, 16 and a short strip of
    // 2.
    constexpr int Pages = 7, Width = 72, Height = 50;
    TIFF *out = TIFFOpen(QFile::encodeName(tiff).constData(), "w");
    ASSERT_NE(out, nullptr);
    for (int page = 0; page < Pages; ++page) {
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, uint32_t(Width));
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, uint32_t(Height));
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        // JPEGCOLORMODE_RGB lets the rows be handed over as RGB while libtiff stores them as
        // YCbCr.
        TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 16);
        std::vector<uint8_t> row(Width * 3);
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                // Red carries the page index (page 3 gives 90), green the row and blue the column,
                // so a page out of order or a shifted row shows up as a wrong colour.
                row[3 * x] = uint8_t(page * 30);
                row[3 * x + 1] = uint8_t(y * 5);
                row[3 * x + 2] = uint8_t(x * 3);
            }
            ASSERT_GE(TIFFWriteScanline(out, row.data(), uint32_t(y)), 0);
        }
        ASSERT_TRUE(TIFFWriteDirectory(out));
    }
    TIFFClose(out);

    QStringList files;
    ASSERT_EQ(TTIFFConversion::ConvertTIFFJpegToBMPFiles(tiff, files), Pages);
    // The TIFF is reopened with libtiff's RGBA reader as the reference, and each bitmap must match
    // it pixel for pixel.
    TIFF *in = TIFFOpen(QFile::encodeName(tiff).constData(), "r");
    ASSERT_NE(in, nullptr);
    std::vector<uint32_t> raster(Width * Height);
    for (int page = 0; page < Pages; ++page) {
        EXPECT_EQ(files.value(page), box.path(QStringLiteral("%1.bmp").arg(page + 1)));
        ASSERT_TRUE(TIFFSetDirectory(in, tdir_t(page)));
        // ORIENTATION_TOPLEFT puts the image's top row first in the raster, the same row order as
        // the bitmap.
        ASSERT_TRUE(TIFFReadRGBAImageOriented(in, Width, Height, raster.data(), ORIENTATION_TOPLEFT, 0));
        const QImage bitmap = TBitmapFile::Load(files.value(page));
        ASSERT_EQ(bitmap.size(), QSize(Width, Height)) << page;
        int differing = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const uint32_t expected = raster[size_t(y) * Width + x];
                differing += bitmap.pixel(x, y) !=
                             qRgb(int(TIFFGetR(expected)), int(TIFFGetG(expected)), int(TIFFGetB(expected)));
            }
        EXPECT_EQ(differing, 0) << "page " << page + 1;
        // Also checks directly that the red channel still carries the page index, for example
        // about 180 on the seventh page.
        EXPECT_TRUE(near(qRed(bitmap.pixel(10, 10)), page * 30)) << "page " << page + 1;
    }
    TIFFClose(in);
}

TEST(PrinterPages, APageThatCannotBeDecodedLeavesTheOthers)
{
    qvtest::Sandbox box;
    std::vector<faxtest::RawPage> pages(3);
    for (auto &p : pages) {
        p.width = 16;
        p.height = 8;
        p.bits = 8;
        p.samples = 3;
        p.photometric = PHOTOMETRIC_RGB;
        // Every page is 16x8 and filled with the value 200, so the pages differ only in their
        // photometric tag.
        p.data.assign(16 * 8 * 3, 200);
    }
    pages[1].photometric = PHOTOMETRIC_SEPARATED; // three inks: the colour reader refuses it
    pages[1].samples = 3;
    const QString tiff = box.path("job.tif");
    ASSERT_TRUE(faxtest::writeRawTiff(tiff, pages));

    QStringList files;
    // Two pages convert. File names follow each page's position in the TIFF, so the skipped page
    // leaves a gap at 2.bmp instead of the third page being renamed.
    EXPECT_EQ(TTIFFConversion::ConvertTIFFJpegToBMPFiles(tiff, files), 2);
    EXPECT_EQ(files, QStringList({box.path("1.bmp"), box.path("3.bmp")}));
    for (const QString &file : std::as_const(files))
        EXPECT_EQ(TBitmapFile::Load(file).size(), QSize(16, 8)) << file.toStdString();
    EXPECT_FALSE(QFile::exists(box.path("2.bmp")));
}

TEST(PrinterPages, FittingToTheFaxPage)
{
    // Each case gives the printed size, whether the page is fine (196 lines per inch) or normal
    // (98), and the size expected after fitting.
    struct Case
    {
        QSize printed;
        bool fine;
        QSize fitted;
    };
    const Case cases[] = {
        {{1730, 1098}, false, {1728, 1098}}, // within tolerance; only the width is made exact
        {{1728, 1100}, false, {1728, 1100}}, {{1725, 1097}, false, {1728, 1097}},
        {{1732, 1100}, false, {1728, 1100}}, // four dots off: stretched
        {{2385, 810}, false, {1728, 1100}},  // landscape: turned, then stretched
        {{2200, 1728}, true, {2200, 1728}},  // lying fine page: the writer turns it
        {{1700, 2000}, true, {1728, 2200}},
    };
    qvtest::Sandbox box;
    QStringList files;
    for (const Case &c : cases) {
        // Each case's picture is saved as its own numbered BMP first, because the fitting step
        // rewrites that file in place.
        files << box.path(QString("%1.bmp").arg(files.size() + 1));
        ASSERT_TRUE(TBitmapFile::Save(colourPage(c.printed.width(), c.printed.height()), files.last()));
    }
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        // The expected width of 1728 and heights of 1100 or 2200 match a page of about 8.47 by
        // 11.22 inches, at 204 dots across and 98 or 196 lines down.
        const int yRes = c.fine ? 196 : 98;
        ASSERT_TRUE(TTIFFConversion::PrepareBmpListFax({files[i]}, yRes, 204, TTIFFConversion::FaxPageWidthInches,
                                                       TTIFFConversion::FaxPageHeightInches, !c.fine));
        EXPECT_EQ(TBitmapFile::Load(files[i]).size(), c.fitted) << i;
    }
    // The cropped page keeps its top left; the landscape page is turned clockwise (top row to the right).
    const QImage cropped = TBitmapFile::Load(files[0]);
    EXPECT_TRUE(near(cropped.pixelColor(0, 0).red(), 250));
    const QImage turned = TBitmapFile::Load(files[4]);
    // The 2385x810 landscape page is turned to 810x2385 and then stretched to 1728x1100, so its
    // former red top row lands at column 1727.
    EXPECT_TRUE(near(turned.pixelColor(1727, 500).red(), 250)) << turned.pixelColor(1727, 500).name().toStdString();
    EXPECT_TRUE(near(turned.pixelColor(0, 500).blue(), 200));

    // Written as fax pages all come out upright and 1728 wide.
    const QString tiff = box.path("fax.tif");
    // The last two fitted files go into one fax TIFF with dithering kind 5. One of them is still
    // 2200x1728, yet both pages must read back as 1728x2200.
    ASSERT_EQ(TTIFFConversion::ConvertFaxBMPToTIFF({files[5], files[6]}, tiff, 5, 196, 204), 1);
    EXPECT_EQ(TTIFFConversion::GetFaxTIFFAsBitmap(tiff, 1).size(), QSize(1728, 2200));
    EXPECT_EQ(TTIFFConversion::GetFaxTIFFAsBitmap(tiff, 2).size(), QSize(1728, 2200));

    qvtest::writeFile(box.path("bad.bmp"), "garbage");
    // A file that is not a bitmap makes preparation fail.
    EXPECT_FALSE(TTIFFConversion::PrepareBmpListFax({box.path("bad.bmp")}, 98, 204, 8.47, 11.22, true));
}

TEST(PrinterPages, PagesOfEveryKindAtTheFaxSizeStayInTheTiffAndGiveTheGeneralReadersPixels)
{
    // The fax printer writes black-and-white pages 1-bit, grey pages 8-bit and colour pages JPEG,
    // in strips; pages at the fax size are read from the TIFF strip by strip, never saved as page
    // files. Every dithering kind must give what the RGBA reader's picture dithered gives, and the
    // page files the pixels of that picture.
    struct Kind
    {
        const char *name;
        // The TIFF tags written for each page kind; the JPEG colour mode is added only when the
        // compression is JPEG.
        uint16_t bits, samples, photometric, compression;
    };
    const Kind kinds[] = {
        {"bitmap G4", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4},
        {"bitmap min-is-black", 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE},
        {"grey deflate", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE},
        {"grey min-is-white", 8, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW},
        {"colour JPEG", 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG},
    };
    constexpr int Width = 75, Height = 90; // a width that ends within a byte, a short last strip
    qvtest::Sandbox box;
    const QString tiff = box.path("job.tif");
    TIFF *out = TIFFOpen(QFile::encodeName(tiff).constData(), "w");
    ASSERT_NE(out, nullptr);
    for (const Kind &kind : kinds) {
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, uint32_t(Width));
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, uint32_t(Height));
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, kind.bits);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, kind.samples);
        TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(out, TIFFTAG_COMPRESSION, kind.compression);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, kind.photometric);
        if (kind.compression == COMPRESSION_JPEG)
            TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 16);
        // Each row is cleared before it is filled, because 1-bit rows are built with OR and would
        // otherwise keep bits from the previous row.
        std::vector<uint8_t> row(size_t(Width) * kind.samples);
        for (int y = 0; y < Height; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < Width; ++x) {
                // Mixes the column, the row and a small product so that neighbouring pixels
                // differ. One-bit pages use only bit 2 of this value, packed most significant bit
                // first: x=9 sets 0x40 in byte 1.
                const int value = (x * 7 + y * 13 + (x * y) % 5) & 0xff;
                if (kind.bits == 1)
                    row[size_t(x / 8)] |= uint8_t((value & 4 ? 0x80 : 0) >> (x % 8));
                else
                    for (int c = 0; c < kind.samples; ++c)
                        row[size_t(x * kind.samples + c)] = uint8_t(value + c * 60);
            }
            ASSERT_GE(TIFFWriteScanline(out, row.data(), uint32_t(y)), 0) << kind.name;
        }
        ASSERT_TRUE(TIFFWriteDirectory(out));
    }
    TIFFClose(out);
    const int Pages = int(std::size(kinds));

    // What the general reader makes of each page.
    QList<QImage> general;
    TIFF *in = TIFFOpen(QFile::encodeName(tiff).constData(), "r");
    ASSERT_NE(in, nullptr);
    std::vector<uint32_t> raster(size_t(Width) * Height);
    // The reference pictures come from libtiff's RGBA reader, read top-left first and copied into
    // RGB888 images.
    for (int page = 0; page < Pages; ++page) {
        ASSERT_TRUE(TIFFSetDirectory(in, tdir_t(page)));
        ASSERT_TRUE(TIFFReadRGBAImageOriented(in, Width, Height, raster.data(), ORIENTATION_TOPLEFT, 0));
        QImage picture(Width, Height, QImage::Format_RGB888);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const uint32_t p = raster[size_t(y) * Width + x];
                picture.setPixel(x, y, qRgb(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p))));
            }
        general << picture;
    }
    TIFFClose(in);

    // The page size in inches is Width/204 by Height/196, so each 75x90 page is exactly the fax
    // size at these resolutions.
    const TPageList pages = TTIFFConversion::PrinterPagesForFax(tiff, 196, 204, Width / 204.0, Height / 196.0, false);
    ASSERT_EQ(pages.size(), Pages);
    TPageList::TTiffPage where;
    for (int page = 0; page < Pages; ++page)
        EXPECT_TRUE(pages.InTiff(page, where)) << kinds[page].name;
    // At fax size no page was written out as a BMP file.
    EXPECT_TRUE(QDir(box.root()).entryList({"*.bmp"}, QDir::Files).isEmpty());

    // Kind 0 last: it takes grey and colour pages the general way, through page files.
    for (const int dithering : {1, 2, 3, 4, 5, 6, 7, 8, 0}) {
        QList<QImage> expected;
        // The random generator is seeded with the same value here and again before the writer
        // runs, so dithering kinds that use it produce identical patterns both times.
        TBlackWhiteConversion::SeedRandom(11);
        for (QImage picture : std::as_const(general)) {
            if (dithering != 0)
                TBlackWhiteConversion::Color2BW(picture, dithering);
            // The expected page is the dithered picture thresholded to 1 bit with Qt's own
            // dithering turned off.
            expected << picture.convertToFormat(QImage::Format_Mono,
                                                Qt::MonoOnly | Qt::ThresholdDither | Qt::AvoidDither);
        }
        const QString fax = box.path("fax.tif");
        TBlackWhiteConversion::SeedRandom(11);
        ASSERT_EQ(TTIFFConversion::ConvertFaxBMPToTIFF(pages, fax, dithering, 196, 204), 1);
        for (int page = 0; page < Pages; ++page)
            EXPECT_TRUE(faxtest::samePixels(TTIFFConversion::GetFaxTIFFAsBitmap(fax, page + 1), expected[page]))
                << kinds[page].name << ", dithering " << dithering;
        // Only kind 0 may produce page files, so the folder is checked for BMP files only when a
        // dithering kind is set.
        if (dithering != 0) {
            EXPECT_TRUE(QDir(box.root()).entryList({"*.bmp"}, QDir::Files).isEmpty()) << "dithering " << dithering;
        }
    }

    // Asked for as page files, they are the general reader's pictures.
    for (int page = 0; page < Pages; ++page)
        EXPECT_TRUE(faxtest::samePixels(TBitmapFile::Load(pages.File(page)), general[page])) << kinds[page].name;
}
