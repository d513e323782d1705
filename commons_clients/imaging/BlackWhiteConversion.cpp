#include "commons_clients/imaging/BlackWhiteConversion.h"

#include "commons_clients/imaging/ConvertError.h"

#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kMatrix2[2][2] = {{32, 160}, {222, 96}};
constexpr int kMatrix3[3][3] = {{198, 255, 141}, {56, 28, 113}, {170, 85, 226}};
constexpr int kMatrix4[4][4] = {{15, 143, 47, 175}, {207, 79, 239, 111}, {63, 191, 31, 159}, {255, 127, 223, 95}};

std::mutex g_randomLock;
std::mt19937 &processRandom()
{
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

// Luminance of one row into lum; threshold kinds weight green 150 and blue 30, diffusing kinds 151/29.
// The sums fit 16 bits (at most 256 * 255), which lets the compiler work on eight pixels at a time.
template <int G, int B> void rowLuminance(const QRgb *pixels, int width, quint8 *lum)
{
    const quint8 *bytes = reinterpret_cast<const quint8 *>(pixels); // blue, green, red, unused
    for (int x = 0; x < width; ++x) {
        const quint16 sum = quint16(76 * bytes[4 * x + 2]) + quint16(G * bytes[4 * x + 1]) + quint16(B * bytes[4 * x]);
        lum[x] = quint8(sum >> 8);
    }
}

// Sets the bits of one Format_Mono row: 1 (white) where white[x] is 1. Eight 0/1 bytes become one
// byte, the first pixel in the top bit, by one multiplication.
void packRow(const quint8 *white, int width, uchar *out)
{
    const int whole = width / 8;
    for (int i = 0; i < whole; ++i) {
        quint64 eight;
        std::memcpy(&eight, white + i * 8, 8);
        if constexpr (std::endian::native == std::endian::big)
            eight = __builtin_bswap64(eight);
        out[i] = uchar((eight * 0x8040201008040201ULL) >> 56);
    }
    if (width % 8) {
        uchar last = 0;
        for (int x = whole * 8; x < width; ++x)
            last |= uchar(white[x] << (7 - (x & 7)));
        out[whole] = last;
    }
}

#if defined(__SSE2__)
// Byte with its bits in reverse order: movemask gives the first pixel in bit 0, a mono row wants it
// in bit 7.
constexpr auto kReversed = [] {
    std::array<uchar, 256> table{};
    for (int i = 0; i < 256; ++i)
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b))
                table[i] |= uchar(0x80 >> b);
    return table;
}();

// Luminance (76 R + 150 G + 30 B) / 256 of four pixels as four 32-bit lanes.
inline __m128i luminance4(__m128i pixels, __m128i weights)
{
    const __m128i zero = _mm_setzero_si128();
    // Per pixel: lane pair (30 B + 150 G, 76 R + 0 unused); add the pair, keep even lanes.
    __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), weights);
    __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), weights);
    lo = _mm_add_epi32(lo, _mm_srli_epi64(lo, 32));
    hi = _mm_add_epi32(hi, _mm_srli_epi64(hi, 32));
    lo = _mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 1, 2, 0));
    hi = _mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_srli_epi32(_mm_unpacklo_epi64(lo, hi), 8);
}

// Thresholds whole groups of 16 pixels of a row straight into mono bits; returns the pixels done.
int thresholdRowSse2(const QRgb *pixels, const quint8 *thresholds, int width, uchar *out)
{
    const __m128i weights = _mm_setr_epi16(30, 150, 76, 0, 30, 150, 76, 0);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i *in = reinterpret_cast<const __m128i *>(pixels + x);
        const __m128i l0 = luminance4(_mm_loadu_si128(in), weights);
        const __m128i l1 = luminance4(_mm_loadu_si128(in + 1), weights);
        const __m128i l2 = luminance4(_mm_loadu_si128(in + 2), weights);
        const __m128i l3 = luminance4(_mm_loadu_si128(in + 3), weights);
        const __m128i lum = _mm_packus_epi16(_mm_packs_epi32(l0, l1), _mm_packs_epi32(l2, l3));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(thresholds + x));
        const __m128i white = _mm_cmpeq_epi8(_mm_max_epu8(lum, t), lum); // lum >= t, unsigned
        const int mask = _mm_movemask_epi8(white);
        out[x / 8] = kReversed[mask & 0xff];
        out[x / 8 + 1] = kReversed[(mask >> 8) & 0xff];
    }
    return x;
}
#endif

QImage newMonoPage(int width, int height)
{
    QImage page(width, height, QImage::Format_Mono);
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
    std::vector<std::vector<quint8>> thresholds;
    auto fill = [&](auto &matrix, int n) {
        size = n;
        thresholds.assign(n, std::vector<quint8>(w));
        for (int r = 0; r < n; ++r)
            for (int x = 0; x < w; ++x)
                thresholds[r][x] = quint8(matrix[r][x % n]);
    };
    if (kind == 3)
        fill(kMatrix2, 2);
    else if (kind == 4)
        fill(kMatrix3, 3);
    else if (kind == 5)
        fill(kMatrix4, 4);
    else if (kind == 6)
        thresholds.assign(1, std::vector<quint8>(w, 80));

    for (int row = 0; row < h; ++row) {
        const int line = h - 1 - row; // row 0 is the bottom row
        if (kind == 2) {
            rowLuminance<150, 30>(reinterpret_cast<const QRgb *>(src.constScanLine(line)), w, lum.data());
            for (int x = 0; x < w; ++x)
                white[x] = lum[x] >= random() ? 1 : 0;
        } else {
            const quint8 *t = thresholds[row % size].data();
            const QRgb *pixels = reinterpret_cast<const QRgb *>(src.constScanLine(line));
            uchar *bits = out.scanLine(line);
            int done = 0;
#if defined(__SSE2__)
            done = thresholdRowSse2(pixels, t, w, bits);
            if (done == w)
                continue;
#endif
            rowLuminance<150, 30>(pixels + done, w - done, lum.data());
            for (int x = done; x < w; ++x)
                white[x - done] = lum[x - done] >= t[x] ? 1 : 0;
            packRow(white.data(), w - done, bits + done / 8);
            continue;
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
        std::swap(current, next);
    }
    return out;
}

} // namespace

void TBlackWhiteConversion::Color2BW(QImage &bitmap, int kind)
{
    if (kind != 2 && kind != 8) {
        Color2BW(bitmap, kind, [] { return 0; }); // no draws: no need to hold the generator
        return;
    }
    std::lock_guard lock(g_randomLock);
    std::uniform_int_distribution<int> byte(0, 255);
    Color2BW(bitmap, kind, [&] { return byte(processRandom()); });
}

void TBlackWhiteConversion::Color2BW(QImage &bitmap, int kind, const TRandomByte &random)
{
    if (bitmap.depth() == 1)
        return;
    if (kind < 0 || kind > 8)
        throw EConvertError("Unsupported type of color2bw convertion");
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
