#include "documents/imaging/BitmapFile.h"
#include "documents/imaging/TIFFConversion.h"
#include "tests/common/FaxTestPages.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QImage colourPage(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB888);
    page.fill(qRgb(30, 60, 200));
    for (int x = 0; x < width; ++x)
        page.setPixel(x, 0, qRgb(250, 10, 10));
    return page;
}

bool near(int a, int b) { return std::abs(a - b) <= 40; }

} // namespace

TEST(PrinterPages, JpegColourTiffBecomesUprightBitmaps)
{
    qvtest::Sandbox box;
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
    pages[1].height = 32;
    pages[1].data.resize(64 * 3 * 32);
    const QString tiff = box.path("printer/job.tif");
    QDir().mkpath(box.path("printer"));
    ASSERT_TRUE(faxtest::writeRawTiff(tiff, pages));
    ASSERT_TRUE(faxtest::runTool("/usr/bin/tiffinfo", {tiff}).contains("JPEG"));

    QStringList files{"stale"};
    ASSERT_EQ(TTIFFConversion::ConvertTIFFJpegToBMPFiles(tiff, files), 2);
    EXPECT_EQ(files, QStringList({box.path("printer/1.bmp"), box.path("printer/2.bmp")}));
    const QImage first = TBitmapFile::Load(files[0]);
    ASSERT_EQ(first.size(), QSize(64, 48));
    EXPECT_EQ(faxtest::bmpBits(files[0]), 24);
    const QColor top = first.pixelColor(32, 0), below = first.pixelColor(32, 30);
    EXPECT_TRUE(near(top.red(), 250) && near(top.green(), 10) && near(top.blue(), 10)) << top.name().toStdString();
    EXPECT_TRUE(near(below.red(), 30) && near(below.blue(), 200)) << below.name().toStdString();
    EXPECT_EQ(TBitmapFile::Load(files[1]).size(), QSize(64, 32));

    EXPECT_EQ(TTIFFConversion::ConvertTIFFJpegToBMPFiles("", files), -1);
    EXPECT_EQ(TTIFFConversion::ConvertTIFFJpegToBMPFiles(box.path("missing.tif"), files), 0);
    EXPECT_TRUE(files.isEmpty());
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
        p.data.assign(16 * 8 * 3, 200);
    }
    pages[1].photometric = PHOTOMETRIC_SEPARATED; // three inks: the colour reader refuses it
    pages[1].samples = 3;
    const QString tiff = box.path("job.tif");
    ASSERT_TRUE(faxtest::writeRawTiff(tiff, pages));

    QStringList files;
    EXPECT_EQ(TTIFFConversion::ConvertTIFFJpegToBMPFiles(tiff, files), 2);
    EXPECT_EQ(files, QStringList({box.path("1.bmp"), box.path("3.bmp")}));
    for (const QString &file : std::as_const(files))
        EXPECT_EQ(TBitmapFile::Load(file).size(), QSize(16, 8)) << file.toStdString();
    EXPECT_FALSE(QFile::exists(box.path("2.bmp")));
}

TEST(PrinterPages, FittingToTheFaxPage)
{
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
        files << box.path(QString("%1.bmp").arg(files.size() + 1));
        ASSERT_TRUE(TBitmapFile::Save(colourPage(c.printed.width(), c.printed.height()), files.last()));
    }
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        const int yRes = c.fine ? 196 : 98;
        ASSERT_TRUE(TTIFFConversion::PrepareBmpListFax({files[i]}, yRes, 204, TTIFFConversion::FaxPageWidthInches,
                                                       TTIFFConversion::FaxPageHeightInches, !c.fine));
        EXPECT_EQ(TBitmapFile::Load(files[i]).size(), c.fitted) << i;
    }
    // The cropped page keeps its top left; the landscape page is turned clockwise (top row to the right).
    const QImage cropped = TBitmapFile::Load(files[0]);
    EXPECT_TRUE(near(cropped.pixelColor(0, 0).red(), 250));
    const QImage turned = TBitmapFile::Load(files[4]);
    EXPECT_TRUE(near(turned.pixelColor(1727, 500).red(), 250)) << turned.pixelColor(1727, 500).name().toStdString();
    EXPECT_TRUE(near(turned.pixelColor(0, 500).blue(), 200));

    // Written as fax pages all come out upright and 1728 wide.
    const QString tiff = box.path("fax.tif");
    ASSERT_EQ(TTIFFConversion::ConvertFaxBMPToTIFF({files[5], files[6]}, tiff, 5, 196, 204), 1);
    EXPECT_EQ(TTIFFConversion::GetFaxTIFFAsBitmap(tiff, 1).size(), QSize(1728, 2200));
    EXPECT_EQ(TTIFFConversion::GetFaxTIFFAsBitmap(tiff, 2).size(), QSize(1728, 2200));

    qvtest::writeFile(box.path("bad.bmp"), "garbage");
    EXPECT_FALSE(TTIFFConversion::PrepareBmpListFax({box.path("bad.bmp")}, 98, 204, 8.47, 11.22, true));
}
