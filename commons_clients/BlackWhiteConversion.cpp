/*
 * Turns a colour page into a one-bit QImage in one of nine ways. Kind 0 only normalises the
 * format. Kinds 2 to 6 compare each pixel with a random, tiled-matrix or fixed threshold, and
 * kinds 1, 7 and 8 diffuse the rounding error. Both paths take each row's luminance, decide white
 * per pixel and pack the row into bits, working from the bottom row up. Random thresholds come
 * from the caller or from one process-wide generator under g_randomLock.
 */
#include "BlackWhiteConversion.h"

#include "ConvertError.h"

#include <mutex>
#include <random>
#include <vector>

namespace {

constexpr int kMatrix2[2][2] = {{32, 160}, {222, 96}};
constexpr int kMatrix3[3][3] = {{198, 255, 141}, {56, 28, 113}, {170, 85, 226}};
constexpr int kMatrix4[4][4] = {{15, 143, 47, 175}, {207, 79, 239, 111}, {63, 191, 31, 159}, {255, 127, 223, 95}};

std::mutex g_randomLock;
std::mt19937 &processRandom()
{
    // The generator is created on first use and seeded once from random_device; every use goes
    // through g_randomLock.
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

// Luminance of one row into lum; threshold kinds weight green 150 and blue 30, diffusing kinds 151/29.
template <int G, int B>
void rowLuminance(const QRgb *pixels, int width, quint8 *lum)
{
    for (int x = 0; x < width; ++x) {
        const quint32 p = pixels[x];
        // The weights sum to 256, so the shift keeps the result within 0 to 255: pure white gives
        // 255*256>>8 = 255. Alpha is ignored.
        lum[x] = quint8((76 * ((p >> 16) & 0xff) + G * ((p >> 8) & 0xff) + B * (p & 0xff)) >> 8);
    }
}

// Sets the bits of one Format_Mono row: 1 (white) where white[x] is non-zero.
void packRow(const quint8 *white, int width, uchar *out)
{
    const int whole = width / 8;
    for (int i = 0; i < whole; ++i) {
        const quint8 *w = white + i * 8;
        out[i] = uchar((w[0] << 7) | (w[1] << 6) | (w[2] << 5) | (w[3] << 4) | (w[4] << 3) | (w[5] << 2)
                       | (w[6] << 1) | w[7]);
    }
    // For a width of 10, out[0] holds pixels 0 to 7, and pixels 8 and 9 go to bits 7 and 6 of
    // out[1] with the low bits left 0.
    if (width % 8) {
        uchar last = 0;
        for (int x = whole * 8; x < width; ++x)
            last |= uchar(white[x] << (7 - (x & 7)));
        out[whole] = last;
    }
}

QImage newMonoPage(int width, int height)
{
    QImage page(width, height, QImage::Format_Mono);
    // Index 0 is black and index 1 is white, matching the bits packRow sets for white pixels.
    page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return page;
}

// Kinds 2 to 6: every pixel against its own threshold.
QImage thresholdPage(const QImage &src, int kind, const TRandomByte &random)
{
    const int w = src.width(), h = src.height();
    QImage out = newMonoPage(w, h);
    std::vector<quint8> lum(w), white(w);

    // Per matrix row, the threshold of every column, so the inner loop only compares.
    int size = 1;
    std::vector<std::vector<int>> thresholds;
    auto fill = [&](auto &matrix, int n) {
        size = n;
        thresholds.assign(n, std::vector<int>(w));
        for (int r = 0; r < n; ++r)
            for (int x = 0; x < w; ++x)
                thresholds[r][x] = matrix[r][x % n];
    };
    if (kind == 3)
        fill(kMatrix2, 2);
    else if (kind == 4)
        fill(kMatrix3, 3);
    else if (kind == 5)
        fill(kMatrix4, 4);
    else if (kind == 6)
        thresholds.assign(1, std::vector<int>(w, 80));

    for (int row = 0; row < h; ++row) {
        const int line = h - 1 - row; // row 0 is the bottom row
        rowLuminance<150, 30>(reinterpret_cast<const QRgb *>(src.constScanLine(line)), w, lum.data());
        // Kind 2 draws a fresh threshold for every pixel.
        if (kind == 2) {
            for (int x = 0; x < w; ++x)
                white[x] = lum[x] >= random() ? 1 : 0;
        } else {
            // Kind 6 never calls fill, so size stays 1 and every row uses 80. For kind 3 the
            // bottom line uses {32, 160}, so its pixel 1 turns white only from luminance 160.
            const int *t = thresholds[row % size].data();
            for (int x = 0; x < w; ++x)
                white[x] = lum[x] >= t[x] ? 1 : 0;
        }
        packRow(white.data(), w, out.scanLine(line));
    }
    return out;
}

// Kinds 1, 7 and 8: Floyd-Steinberg with the kind's threshold. Shares that would leave the
// picture are dropped; two rows of error suffice because the extra row and column are never read.
QImage diffusedPage(const QImage &src, int kind, const TRandomByte &random)
{
    const int w = src.width(), h = src.height();
    QImage out = newMonoPage(w, h);
    std::vector<quint8> lum(w), white(w);
    std::vector<int> current(w + 1), next(w + 1);

    // The bottom line is loaded first; each pass then loads the line above into next before
    // spreading error into it.
    rowLuminance<151, 29>(reinterpret_cast<const QRgb *>(src.constScanLine(h - 1)), w, lum.data());
    for (int x = 0; x < w; ++x)
        current[x] = lum[x];

    for (int row = 0; row < h; ++row) {
        const int line = h - 1 - row;
        const bool hasNext = row + 1 < h;
        if (hasNext) {
            rowLuminance<151, 29>(reinterpret_cast<const QRgb *>(src.constScanLine(line - 1)), w, lum.data());
            for (int x = 0; x < w; ++x)
                next[x] = lum[x];
        }
        const int *matrixRow = kMatrix4[row % 4];
        for (int x = 0; x < w; ++x) {
            const int t = kind == 1 ? 128 : kind == 7 ? matrixRow[x % 4] : random();
            const int v = current[x];
            const int o = v < t ? 0 : 255;
            // Integer division truncates toward zero, so some error is lost: e = 100 spreads 43,
            // 18, 31 and 6, which is 98 in all.
            const int e = v - o;
            white[x] = o ? 1 : 0;
            if (x + 1 < w)
                current[x + 1] += 7 * e / 16;
            if (hasNext) {
                if (x > 0)
                    next[x - 1] += 3 * e / 16;
                next[x] += 5 * e / 16;
                if (x + 1 < w)
                    next[x + 1] += e / 16;
            }
        }
        packRow(white.data(), w, out.scanLine(line));
        // After the swap, current holds the diffused line above, and the old row in next is
        // overwritten by fresh luminance on the next pass.
        std::swap(current, next);
    }
    return out;
}

} // namespace

void TBlackWhiteConversion::Color2BW(QImage &bitmap, int kind)
{
    // A one-bit image is returned untouched, without taking the lock.
    if (bitmap.depth() == 1)
        return;
    // The lock is held for the whole conversion, so no other call draws from the generator in
    // between and a seeded sequence stays repeatable.
    std::lock_guard lock(g_randomLock);
    std::uniform_int_distribution<int> byte(0, 255);
    Color2BW(bitmap, kind, [&] { return byte(processRandom()); });
}

void TBlackWhiteConversion::Color2BW(QImage &bitmap, int kind, const TRandomByte &random)
{
    if (bitmap.depth() == 1)
        return;
    // The depth check comes first, so a one-bit image passes even when the kind is unsupported.
    if (kind < 0 || kind > 8)
        throw EConvertError("Unsupported type of color2bw convertion");
    // The page functions read each pixel as a 32-bit QRgb, so any other format is converted first;
    // kind 0 stops after this step.
    if (bitmap.format() != QImage::Format_RGB32 && bitmap.format() != QImage::Format_ARGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    if (kind == 0 || bitmap.isNull())
        return;
    if (kind == 1 || kind == 7 || kind == 8)
        bitmap = diffusedPage(bitmap, kind, random);
    else
        bitmap = thresholdPage(bitmap, kind, random);
}

void TBlackWhiteConversion::SeedRandom(quint32 seed)
{
    std::lock_guard lock(g_randomLock);
    processRandom().seed(seed);
}
