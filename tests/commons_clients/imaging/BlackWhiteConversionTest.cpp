#include "commons_clients/imaging/BlackWhiteConversion.h"
#include "commons_clients/imaging/ConvertError.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// R = G = B = v gives luminance v under both formulas (their weights add up to 256).
QImage greyPage(int width, int height, int v)
{
    QImage page(width, height, QImage::Format_RGB888);
    page.fill(qRgb(v, v, v));
    return page;
}

bool isWhite(const QImage &page, int x, int rowFromBottom)
{
    return page.pixelIndex(x, page.height() - 1 - rowFromBottom) == 1;
}

int whiteCount(const QImage &page)
{
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            n += page.pixelIndex(x, y);
    return n;
}

TRandomByte constant(int value)
{
    return [value] { return value; };
}

} // namespace

TEST(BlackWhiteConversion, WhiteAndBlackPagesForEveryKind)
{
    for (int kind = 1; kind <= 8; ++kind) {
        SCOPED_TRACE(kind);
        QImage white = greyPage(17, 9, 255);
        TBlackWhiteConversion::Color2BW(white, kind, constant(255));
        ASSERT_EQ(white.format(), QImage::Format_Mono);
        EXPECT_EQ(white.color(0), qRgb(0, 0, 0));
        EXPECT_EQ(white.color(1), qRgb(255, 255, 255));
        EXPECT_EQ(whiteCount(white), 17 * 9);

        QImage black = greyPage(17, 9, 0);
        TBlackWhiteConversion::Color2BW(black, kind, constant(1));
        EXPECT_EQ(whiteCount(black), 0);

        // With the random kinds a black pixel turns white when the draw is 0 (with diffusion, only
        // pixels that received no negative error).
        QImage luckyBlack = greyPage(17, 9, 0);
        TBlackWhiteConversion::Color2BW(luckyBlack, kind, constant(0));
        if (kind == 2)
            EXPECT_EQ(whiteCount(luckyBlack), 17 * 9);
        else if (kind == 8)
            EXPECT_TRUE(isWhite(luckyBlack, 0, 0));
        else
            EXPECT_EQ(whiteCount(luckyBlack), 0);
    }
}

TEST(BlackWhiteConversion, FixedThresholdIs80)
{
    QImage at80 = greyPage(5, 5, 80), at79 = greyPage(5, 5, 79);
    TBlackWhiteConversion::Color2BW(at80, 6);
    TBlackWhiteConversion::Color2BW(at79, 6);
    EXPECT_EQ(whiteCount(at80), 25);
    EXPECT_EQ(whiteCount(at79), 0);

    // The threshold kinds weight green 150 and blue 30: pure green 255 gives L = 149.
    QImage green(4, 4, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    QImage threshold = green;
    TBlackWhiteConversion::Color2BW(threshold, 5); // 4x4 entries up to 143 are white
    EXPECT_EQ(whiteCount(threshold), 9);
}

TEST(BlackWhiteConversion, MatricesCountRowsFromTheBottom)
{
    QImage page = greyPage(37, 6, 100);
    TBlackWhiteConversion::Color2BW(page, 3);
    for (int row = 0; row < 6; ++row)
        for (int x = 0; x < 37; ++x)
            EXPECT_EQ(isWhite(page, x, row), (row % 2) == (x % 2)) << x << "," << row;

    // 4x4 on L = 100: the bottom row has entries 15, 143, 47, 175, so columns 0 and 2 are white.
    QImage page4 = greyPage(40, 5, 100);
    TBlackWhiteConversion::Color2BW(page4, 5);
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(isWhite(page4, x, 0), x % 4 == 0 || x % 4 == 2) << x;
        EXPECT_EQ(isWhite(page4, x, 1), x % 4 == 1) << x; // 207, 79, 239, 111
        EXPECT_EQ(isWhite(page4, x, 4), isWhite(page4, x, 0)) << x;
    }
    // 3x3 on L = 100: entries 56, 28, 85 of the bottom rows are the whites.
    QImage page3 = greyPage(3, 3, 100);
    TBlackWhiteConversion::Color2BW(page3, 4);
    EXPECT_EQ(whiteCount(page3), 3);
    EXPECT_TRUE(isWhite(page3, 0, 1));
    EXPECT_TRUE(isWhite(page3, 1, 1));
    EXPECT_TRUE(isWhite(page3, 1, 2));
}

TEST(BlackWhiteConversion, ThresholdKindsOnColourPixels)
{
    // Colours of every channel value, on widths around the 16- and 32-pixel groups of the fast paths.
    const int thresholdOf6 = 80;
    const int matrix4[4][4] = {{15, 143, 47, 175}, {207, 79, 239, 111}, {63, 191, 31, 159}, {255, 127, 223, 95}};
    for (int width : {1, 15, 16, 17, 31, 32, 33, 48, 64, 65, 95}) {
        QImage colours(width, 9, QImage::Format_RGB32);
        quint32 seed = 99;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                colours.setPixel(x, y, 0xff000000u | (seed >> 8));
            }
        for (int kind : {5, 6}) {
            QImage page = colours;
            TBlackWhiteConversion::Color2BW(page, kind);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < width; ++x) {
                    const QRgb p = colours.pixel(x, y);
                    const int l = (76 * qRed(p) + 150 * qGreen(p) + 30 * qBlue(p)) / 256;
                    const int row = 8 - y;
                    const int t = kind == 6 ? thresholdOf6 : matrix4[row % 4][x % 4];
                    ASSERT_EQ(page.pixelIndex(x, y), l >= t ? 1 : 0) << width << " " << kind << " " << x << "," << y;
                }
        }
    }
}

TEST(BlackWhiteConversion, ErrorDiffusionFromTheBottomRowWithTruncatedShares)
{
    // Worked by hand: the top-right cell ends at 175 + 8 - 55 = 128, white only because -889/16 is
    // truncated toward zero; diffusing top-down would give another picture.
    QImage page(3, 2, QImage::Format_RGB32);
    page.fill(qRgb(100, 100, 100));
    page.setPixel(2, 0, qRgb(175, 175, 175));
    TBlackWhiteConversion::Color2BW(page, 1);
    const char *expected[2] = {"BWW", "BWB"}; // top row, bottom row
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(page.pixelIndex(x, y) == 1, expected[y][x] == 'W') << x << "," << y;

    // L = 128: the first pixel is white (128 is not below 128), then a pattern follows.
    QImage grey = greyPage(16, 16, 128);
    TBlackWhiteConversion::Color2BW(grey, 1);
    EXPECT_TRUE(isWhite(grey, 0, 0));
    EXPECT_GT(whiteCount(grey), 64);
    EXPECT_LT(whiteCount(grey), 192);
}

namespace {

// The error diffusion as written down: one (width + 1) x (height + 1) array, row 0 the bottom row,
// every share added where it lands. The converter works row by row (and two rows at once); it
// must give the same pixels.
QImage referenceDiffusion(const QImage &colour, int kind, const TRandomByte &random)
{
    static const int matrix[4][4] = {{15, 143, 47, 175}, {207, 79, 239, 111}, {63, 191, 31, 159}, {255, 127, 223, 95}};
    const int w = colour.width(), h = colour.height();
    std::vector<std::vector<int>> cell(size_t(h + 1), std::vector<int>(size_t(w + 1), 0));
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const QRgb p = colour.pixel(x, h - 1 - row);
            cell[size_t(row)][size_t(x)] = (76 * qRed(p) + 151 * qGreen(p) + 29 * qBlue(p)) / 256;
        }
    QImage out(w, h, QImage::Format_Mono);
    out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const int t = kind == 1 ? 128 : kind == 7 ? matrix[row % 4][x % 4] : random();
            const int v = cell[size_t(row)][size_t(x)];
            const int o = v < t ? 0 : 255;
            const int e = v - o;
            cell[size_t(row)][size_t(x + 1)] += 7 * e / 16;
            if (x > 0)
                cell[size_t(row + 1)][size_t(x - 1)] += 3 * e / 16;
            cell[size_t(row + 1)][size_t(x)] += 5 * e / 16;
            cell[size_t(row + 1)][size_t(x + 1)] += e / 16;
            out.setPixel(x, h - 1 - row, o ? 1 : 0);
        }
    return out;
}

QImage noisyColourPage(int width, int height, quint32 seed)
{
    std::mt19937 generator(seed);
    QImage page(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const quint32 r = generator();
            page.setPixel(x, y, qRgb(int(r & 0xff), int((r >> 8) & 0xff), int((r >> 16) & 0xff)));
        }
    return page;
}

} // namespace

TEST(BlackWhiteConversion, ErrorDiffusionMatchesTheWrittenAlgorithm)
{
    // Heights around the pairs and bands of eight rows that are done together, widths around the
    // byte and 16-pixel edges and the 14 columns that the rows of a band lag behind each other.
    const QSize sizes[] = {{1, 1},  {2, 1},   {1, 2},   {3, 3},   {8, 2},  {17, 5},  {33, 8},
                           {64, 9}, {2, 8},   {3, 17},  {1, 16},  {13, 8}, {14, 11}, {15, 16},
                           {16, 9}, {29, 26}, {40, 23}, {71, 19}, {300, 8}};
    for (const QSize size : sizes)
        for (int kind : {1, 7, 8}) {
            const QImage colour = noisyColourPage(size.width(), size.height(), quint32(size.width() * 31 + kind));
            std::mt19937 a(5), b(5);
            std::uniform_int_distribution<int> byteA(0, 255), byteB(0, 255);
            QImage converted = colour;
            TBlackWhiteConversion::Color2BW(converted, kind, [&] { return byteA(a); });
            const QImage expected = referenceDiffusion(colour, kind, [&] { return byteB(b); });
            ASSERT_EQ(converted.size(), expected.size());
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    ASSERT_EQ(converted.pixelIndex(x, y), expected.pixelIndex(x, y))
                        << "kind " << kind << ", " << size.width() << "x" << size.height() << " at " << x << "," << y;
        }
}

TEST(BlackWhiteConversion, SeededRandomGivesFixedOutput)
{
    auto run = [](int kind, quint32 seed) {
        std::mt19937 generator(seed);
        std::uniform_int_distribution<int> byte(0, 255);
        QImage page = greyPage(40, 30, 120);
        TBlackWhiteConversion::Color2BW(page, kind, [&] { return byte(generator); });
        return page;
    };
    for (int kind : {2, 8}) {
        EXPECT_EQ(run(kind, 7), run(kind, 7));
        EXPECT_NE(run(kind, 7), run(kind, 8));
    }
    QImage a = greyPage(40, 30, 120), b = greyPage(40, 30, 120);
    TBlackWhiteConversion::SeedRandom(42);
    TBlackWhiteConversion::Color2BW(a, 2);
    TBlackWhiteConversion::SeedRandom(42);
    TBlackWhiteConversion::Color2BW(b, 2);
    EXPECT_EQ(a, b);
}

TEST(BlackWhiteConversion, KindZeroOneBitPagesAndUnknownKinds)
{
    QImage page = greyPage(3, 3, 77);
    TBlackWhiteConversion::Color2BW(page, 0);
    EXPECT_EQ(page.format(), QImage::Format_RGB32);
    EXPECT_EQ(page.pixel(1, 1), qRgb(77, 77, 77));

    for (int kind : {9, -1, 100}) {
        QImage colour = greyPage(3, 3, 77);
        try {
            TBlackWhiteConversion::Color2BW(colour, kind);
            ADD_FAILURE() << "kind " << kind << " was accepted";
        } catch (const EConvertError &e) {
            EXPECT_STREQ(e.what(), "Unsupported type of color2bw convertion");
        }
    }

    QImage mono(9, 2, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    mono.setPixel(3, 1, 1);
    const QImage before = mono;
    for (int kind : {0, 1, 5, 9}) {
        TBlackWhiteConversion::Color2BW(mono, kind);
        EXPECT_EQ(mono, before);
        EXPECT_EQ(mono.colorTable(), before.colorTable());
    }
}
