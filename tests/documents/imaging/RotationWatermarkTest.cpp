#include "commons_clients/imaging/ConvertError.h"
#include "documents/imaging/BitmapConversion.h"
#include "documents/imaging/BitmapFile.h"
#include "documents/imaging/TIFFConversion.h"
#include "tests/common/FaxTestPages.h"
#include "tests/common/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using faxtest::samePixels;

TEST(Rotation, EveryPixelFormatTurnsClockwise)
{
    // 3 x 2 picture: a b c / d e f turns to d a / e b / f c.
    const QRgb colours[6] = {qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(0, 0, 255),
                             qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255)};
    QImage source(3, 2, QImage::Format_RGB32);
    for (int i = 0; i < 6; ++i)
        source.setPixel(i % 3, i / 3, colours[i]);
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888,
                                  QImage::Format_RGB16, QImage::Format_Indexed8, QImage::Format_Grayscale8}) {
        SCOPED_TRACE(int(format));
        QImage picture = source.convertToFormat(format);
        const QList<QRgb> palette = picture.colorTable();
        TBitmapConversion::RotateBitmap90DegreesClockwise(picture);
        ASSERT_EQ(picture.size(), QSize(2, 3));
        EXPECT_EQ(picture.format(), format);
        EXPECT_EQ(picture.colorTable(), palette);
        const QImage expected = source.convertToFormat(format);
        EXPECT_EQ(picture.pixel(0, 0), expected.pixel(0, 1)); // top row: left column from the bottom up
        EXPECT_EQ(picture.pixel(1, 0), expected.pixel(0, 0));
        EXPECT_EQ(picture.pixel(0, 2), expected.pixel(2, 1));
        EXPECT_EQ(picture.pixel(1, 2), expected.pixel(2, 0));
    }
    // 1-bit pictures bit by bit, both bit orders, widths across byte edges.
    for (QImage::Format format : {QImage::Format_Mono, QImage::Format_MonoLSB}) {
        QImage mono = faxtest::patternPage(19, 11, 3).convertToFormat(format);
        const QImage before = mono;
        TBitmapConversion::RotateBitmap90DegreesClockwise(mono);
        ASSERT_EQ(mono.size(), QSize(11, 19));
        EXPECT_EQ(mono.format(), format);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 19; ++x)
                ASSERT_EQ(mono.pixelIndex(10 - y, x), before.pixelIndex(x, y));
    }
}

TEST(Rotation, RotateBmpOnlyTurnsLyingFaxPagesWhenAutomatic)
{
    qvtest::Sandbox box;
    const QImage lying = faxtest::patternPage(2200, 1728, 1);
    const QImage square = faxtest::patternPage(1728, 1728, 2);
    TBitmapFile::Save(lying, box.path("l.bmp"));
    TBitmapFile::Save(square, box.path("s.bmp"));
    TTIFFConversion::RotateBMP(box.path("l.bmp"), true);
    TTIFFConversion::RotateBMP(box.path("s.bmp"), true);
    EXPECT_EQ(TBitmapFile::Load(box.path("l.bmp")).size(), QSize(1728, 2200));
    EXPECT_TRUE(samePixels(TBitmapFile::Load(box.path("s.bmp")), square));
    TTIFFConversion::RotateBMP(box.path("s.bmp"), false);
    EXPECT_FALSE(samePixels(TBitmapFile::Load(box.path("s.bmp")), square));
    TTIFFConversion::RotateBMP(box.path("missing.bmp"), false); // errors are ignored
}

namespace {

QImage filled(int w, int h, QRgb colour)
{
    QImage p(w, h, QImage::Format_RGB888);
    p.fill(colour);
    return p;
}

} // namespace

TEST(Watermark, AlphaBlendReplacesAllButWhite)
{
    QImage page = filled(10, 10, qRgb(200, 200, 200));
    QImage mark = filled(4, 3, qRgb(255, 255, 255));
    mark.setPixel(1, 1, qRgb(10, 20, 30));
    ASSERT_TRUE(TTIFFConversion::Alpha_Blend(page, mark, 0, 0, 0));
    EXPECT_EQ(page.pixel(1, 1), qRgb(10, 20, 30));
    EXPECT_EQ(page.pixel(0, 0), qRgb(200, 200, 200));

    QImage half = filled(4, 4, qRgb(200, 100, 0));
    ASSERT_TRUE(TTIFFConversion::Alpha_Blend(half, filled(4, 4, qRgb(0, 0, 0)), 0, 0, 128, false));
    EXPECT_EQ(half.pixel(2, 2), qRgb(100, 50, 0));
    QImage kept = filled(4, 4, qRgb(200, 100, 0));
    ASSERT_TRUE(TTIFFConversion::Alpha_Blend(kept, filled(4, 4, qRgb(0, 0, 0)), 0, 0, 256, false));
    EXPECT_EQ(kept.pixel(2, 2), qRgb(200, 100, 0));

    EXPECT_FALSE(TTIFFConversion::Alpha_Blend(page, mark, 10, 0, 0)); // no overlap
    QImage notRgb = page.convertToFormat(QImage::Format_RGB32);
    try {
        TTIFFConversion::Alpha_Blend(notRgb, mark, 0, 0, 0);
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "Bitmaps must be 24 bit");
    }
}

TEST(Watermark, StampedPagesStayInColourForTheWriter)
{
    qvtest::Sandbox box;
    const QString pageFile = box.path("page.bmp");
    QImage grey = filled(1728, 1100, qRgb(100, 100, 100));
    ASSERT_TRUE(TBitmapFile::Save(grey, pageFile));

    // A fax TIFF watermark taller than the page: it covers the page, its lower part is ignored.
    QImage markPage(1728, 2200, QImage::Format_Mono);
    markPage.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    markPage.fill(1);
    for (int x = 0; x < 1728; ++x)
        markPage.setPixel(x, 10, 0);
    TBitmapFile::Save(markPage, box.path("mark.bmp"));
    ASSERT_EQ(TTIFFConversion::ConvertFaxBMPToTIFF({box.path("mark.bmp")}, box.path("mark.TIF"), 0, 196, 204), 1);

    ASSERT_TRUE(TTIFFConversion::AddWaterMark(pageFile, box.path("mark.TIF"), box.path("stamped.bmp")));
    const QImage stamped = TBitmapFile::Load(box.path("stamped.bmp"));
    ASSERT_EQ(stamped.size(), QSize(1728, 1100));
    EXPECT_EQ(faxtest::bmpBits(box.path("stamped.bmp")), 24); // still grey, so the writer can dither it
    EXPECT_EQ(stamped.pixel(7, 10), qRgb(0, 0, 0));
    EXPECT_EQ(stamped.pixel(7, 11), qRgb(100, 100, 100));
    EXPECT_TRUE(samePixels(TBitmapFile::Load(pageFile), grey)); // the source was not touched

    // The writer applies the configured 2x2 matrix to the grey, the stamped line stays black.
    ASSERT_EQ(TTIFFConversion::ConvertFaxBMPToTIFF({box.path("stamped.bmp")}, box.path("out.tif"), 3, 98, 204), 1);
    const QImage fax = TTIFFConversion::GetFaxTIFFAsBitmap(box.path("out.tif"), 1);
    EXPECT_EQ(fax.pixelIndex(0, 1099), 1);
    EXPECT_EQ(fax.pixelIndex(1, 1099), 0);
    EXPECT_EQ(fax.pixelIndex(4, 10), 0);
    EXPECT_EQ(fax.pixelIndex(5, 10), 0);

    // A smaller picture, loaded by content (".jpeg" is not the JPEG branch), stamps the top left only;
    // with an empty destination the page file itself is replaced.
    QImage small = filled(20, 20, qRgb(255, 255, 255));
    small.setPixel(19, 19, qRgb(0, 0, 0));
    ASSERT_TRUE(small.save(box.path("small.jpeg"), "PNG"));
    ASSERT_TRUE(TTIFFConversion::AddWaterMark(pageFile, box.path("small.jpeg")));
    const QImage overwritten = TBitmapFile::Load(pageFile);
    EXPECT_EQ(overwritten.pixel(19, 19), qRgb(0, 0, 0));
    EXPECT_EQ(overwritten.pixel(20, 20), qRgb(100, 100, 100));

    // A real JPEG through the JPEG branch; a white watermark changes no pixel.
    ASSERT_TRUE(filled(50, 50, qRgb(255, 255, 255)).save(box.path("white.JPG"), "JPG", 100));
    TBitmapFile::Save(grey, pageFile);
    ASSERT_TRUE(TTIFFConversion::AddWaterMark(pageFile, box.path("white.JPG")));
    EXPECT_TRUE(samePixels(TBitmapFile::Load(pageFile), grey));

    // Failures leave the page file as it was.
    const QByteArray before = qvtest::readFile(pageFile);
    qvtest::writeFile(box.path("broken.tif"), "not a tiff");
    EXPECT_FALSE(TTIFFConversion::AddWaterMark(pageFile, box.path("broken.tif")));
    EXPECT_FALSE(TTIFFConversion::AddWaterMark(pageFile, box.path("missing.png")));
    EXPECT_FALSE(TTIFFConversion::AddWaterMark(box.path("nopage.bmp"), box.path("mark.TIF")));
    EXPECT_EQ(qvtest::readFile(pageFile), before);
}
