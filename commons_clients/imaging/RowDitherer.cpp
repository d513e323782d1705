#include "commons_clients/imaging/RowDitherer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace {

constexpr int kMatrix2[2][2] = {{32, 160}, {222, 96}};
constexpr int kMatrix3[3][3] = {{198, 255, 141}, {56, 28, 113}, {170, 85, 226}};
constexpr int kMatrix4[4][4] = {{15, 143, 47, 175}, {207, 79, 239, 111}, {63, 191, 31, 159}, {255, 127, 223, 95}};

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

// Luminance (76 R + G * g + B * b) / 256 of four pixels as four 32-bit lanes, weights (b, g, 76, 0) twice.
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

// Luminance (76 R + 151 G + 29 B) / 256 of a row, sixteen pixels at a time.
void diffusionLuminanceSse2(const QRgb *pixels, int width, quint8 *lum)
{
    // Per pixel two 16-bit pairs: (blue, red) as they lie, (green, unused) shifted down a byte.
    const __m128i blueRedWeights = _mm_setr_epi16(29, 76, 29, 76, 29, 76, 29, 76);
    const __m128i greenWeights = _mm_setr_epi16(151, 0, 151, 0, 151, 0, 151, 0);
    const __m128i lowBytes = _mm_set1_epi16(0xff);
    const auto four = [&](const __m128i *in) {
        const __m128i px = _mm_loadu_si128(in);
        const __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_and_si128(px, lowBytes), blueRedWeights),
                                          _mm_madd_epi16(_mm_srli_epi16(px, 8), greenWeights));
        return _mm_srli_epi32(sum, 8);
    };
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i *in = reinterpret_cast<const __m128i *>(pixels + x);
        _mm_storeu_si128(
            reinterpret_cast<__m128i *>(lum + x),
            _mm_packus_epi16(_mm_packs_epi32(four(in), four(in + 1)), _mm_packs_epi32(four(in + 2), four(in + 3))));
    }
    rowLuminance<151, 29>(pixels + x, width - x, lum + x);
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

// The same 32 pixels at a time, on processors with AVX2. Each 128-bit half works as the SSE2 form
// does; the halves' results are put back in pixel order before the comparison.
__attribute__((target("avx2"))) inline __m256i luminance8(__m256i pixels, __m256i weights)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi8(pixels, zero), weights);
    __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi8(pixels, zero), weights);
    lo = _mm256_add_epi32(lo, _mm256_srli_epi64(lo, 32));
    hi = _mm256_add_epi32(hi, _mm256_srli_epi64(hi, 32));
    lo = _mm256_shuffle_epi32(lo, _MM_SHUFFLE(3, 1, 2, 0));
    hi = _mm256_shuffle_epi32(hi, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm256_srli_epi32(_mm256_unpacklo_epi64(lo, hi), 8);
}

__attribute__((target("avx2"))) int thresholdRowAvx2(const QRgb *pixels, const quint8 *thresholds, int width,
                                                     uchar *out)
{
    const __m256i weights = _mm256_setr_epi16(30, 150, 76, 0, 30, 150, 76, 0, 30, 150, 76, 0, 30, 150, 76, 0);
    // The packs leave four pixels at a time in the order 0, 8, 16, 24, 4, 12, 20, 28.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i *in = reinterpret_cast<const __m256i *>(pixels + x);
        const __m256i l0 = luminance8(_mm256_loadu_si256(in), weights);
        const __m256i l1 = luminance8(_mm256_loadu_si256(in + 1), weights);
        const __m256i l2 = luminance8(_mm256_loadu_si256(in + 2), weights);
        const __m256i l3 = luminance8(_mm256_loadu_si256(in + 3), weights);
        const __m256i lum = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_packs_epi32(l0, l1), _mm256_packs_epi32(l2, l3)), order);
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(thresholds + x));
        const __m256i white = _mm256_cmpeq_epi8(_mm256_max_epu8(lum, t), lum); // lum >= t, unsigned
        const auto mask = quint32(_mm256_movemask_epi8(white));
        for (int k = 0; k < 4; ++k)
            out[x / 8 + k] = kReversed[(mask >> (8 * k)) & 0xff];
    }
    return x;
}
#endif

// One row's run of Floyd-Steinberg. error[x] holds what the row above passed down; the row passes
// its own shares down into error[x - 1] once the row above no longer needs that cell. Each share is
// divided by 16 rounding toward zero; the share left of the first column and every share beyond
// the last column leave the picture.
// The four shares of an error, 7/16, 3/16, 5/16 and 1/16 rounded toward zero, looked up for the
// errors that occur (|e| stays near 255) instead of computed: a table load is one instruction where
// a signed division by 16 takes four.
struct Shares
{
    qint16 right, belowLeft, below, belowRight;
};
constexpr int kShareOffset = 1024;
constexpr auto kShares = [] {
    std::array<Shares, 2 * kShareOffset> table{};
    for (int i = 0; i < 2 * kShareOffset; ++i) {
        const int e = i - kShareOffset;
        table[size_t(i)] = {qint16(7 * e / 16), qint16(3 * e / 16), qint16(5 * e / 16), qint16(e / 16)};
    }
    return table;
}();

struct Diffusion
{
    int right = 0;    // 7/16 of the left neighbour's error
    int belowOwn = 0; // next-row cell x - 1: shares of x - 2 and x - 1 so far
    int belowNext = 0;

    template <typename Threshold>
    inline void step(int x, const quint8 *lum, int *error, quint8 *white, const Threshold &threshold)
    {
        const int v = lum[x] + error[x] + right;
        // Without a branch: on dithered areas the outcome is a coin toss the processor cannot guess.
        const int isWhite = int(v >= threshold(x));
        const int e = v - (-isWhite & 255);
        white[x] = quint8(isWhite);
        int belowLeft, below, belowRight;
        if (unsigned(e + kShareOffset) < unsigned(2 * kShareOffset)) [[likely]] {
            const Shares &share = kShares[size_t(e + kShareOffset)];
            right = share.right;
            belowLeft = share.belowLeft;
            below = share.below;
            belowRight = share.belowRight;
        } else {
            right = 7 * e / 16;
            belowLeft = 3 * e / 16;
            below = 5 * e / 16;
            belowRight = e / 16;
        }
        if (x > 0)
            error[x - 1] = belowOwn + belowLeft;
        belowOwn = belowNext + below;
        belowNext = belowRight;
    }
};

template <typename Threshold>
void diffuse(const quint8 *lum, int *error, int width, quint8 *white, const Threshold &threshold)
{
    Diffusion row;
    for (int x = 0; x < width; ++x)
        row.step(x, lum, error, white, threshold);
    error[width - 1] = row.belowOwn;
}

// Two rows at once, the upper one column behind: its cell x - 1 is complete once the lower row has
// passed column x. The two chains of dependent steps overlap, which nearly halves the time.
template <typename Threshold0, typename Threshold1>
void diffusePair(const quint8 *lum0, const quint8 *lum1, int *error, int width, quint8 *white0, quint8 *white1,
                 const Threshold0 &threshold0, const Threshold1 &threshold1)
{
    Diffusion lower, upper;
    lower.step(0, lum0, error, white0, threshold0);
    for (int x = 1; x < width; ++x) {
        lower.step(x, lum0, error, white0, threshold0);
        upper.step(x - 1, lum1, error, white1, threshold1);
    }
    error[width - 1] = lower.belowOwn;
    upper.step(width - 1, lum1, error, white1, threshold1);
    error[width - 1] = upper.belowOwn;
}

#if defined(__SSE2__)
// Eight rows at once, one per 16-bit lane, each lane two columns behind the one below it: at step t
// lane k works on column t - 2k. A lane's cell in the row above is complete once the lane has
// passed the next column, so what lane k passes up at one step is what lane k + 1 needs at the
// next: shifting the vector by one lane hands it over, and no lane waits for another within a step.
// Lane 0 takes the cells the band below left in error; lane 7 leaves its own there.
// 16 bits suffice: the shares reaching a pixel add up to at most its neighbours' largest error, so
// with luminance and thresholds in 0..255 every error stays within -255..255 and every value within
// -255..510.
constexpr int kLanes = 8;
constexpr int kLag = 2;
constexpr int kSpan = kLag * (kLanes - 1); // steps between lane 0 and lane 7

// The shares 7/16, 3/16, 5/16 and 1/16 of e, each rounded toward zero as the scalar form does.
struct BandShares
{
    __m128i right, belowLeft, below, belowRight;
};

inline BandShares bandShares(__m128i e)
{
    const __m128i bias = _mm_and_si128(_mm_srai_epi16(e, 15), _mm_set1_epi16(15)); // 15 where negative
    const __m128i e3 = _mm_add_epi16(_mm_slli_epi16(e, 1), e);
    const __m128i e5 = _mm_add_epi16(_mm_slli_epi16(e, 2), e);
    const __m128i e7 = _mm_sub_epi16(_mm_slli_epi16(e, 3), e);
    return {_mm_srai_epi16(_mm_add_epi16(e7, bias), 4), _mm_srai_epi16(_mm_add_epi16(e3, bias), 4),
            _mm_srai_epi16(_mm_add_epi16(e5, bias), 4), _mm_srai_epi16(_mm_add_epi16(e, bias), 4)};
}

// Lays the band's luminance out by step: column t holds, in lane k, row k's pixel t - 2k. Rows
// are stored shifted by 2k with zeros around, so the eight values of a step sit in one column.
void bandColumns(const quint8 *lum, int stride, int steps, qint16 *columns)
{
    const __m128i zero = _mm_setzero_si128();
    for (int t = 0; t < steps; t += 8) {
        __m128i r[8];
        for (int k = 0; k < 8; ++k)
            r[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(lum + k * stride + t));
        const __m128i a01 = _mm_unpacklo_epi8(r[0], r[1]), a23 = _mm_unpacklo_epi8(r[2], r[3]);
        const __m128i a45 = _mm_unpacklo_epi8(r[4], r[5]), a67 = _mm_unpacklo_epi8(r[6], r[7]);
        const __m128i b0 = _mm_unpacklo_epi16(a01, a23), b1 = _mm_unpackhi_epi16(a01, a23);
        const __m128i b2 = _mm_unpacklo_epi16(a45, a67), b3 = _mm_unpackhi_epi16(a45, a67);
        const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                              _mm_unpackhi_epi32(b1, b3)};
        auto *out = reinterpret_cast<__m128i *>(columns + t * kLanes);
        for (int i = 0; i < 4; ++i) {
            _mm_storeu_si128(out + 2 * i, _mm_unpacklo_epi8(c[i], zero));
            _mm_storeu_si128(out + 2 * i + 1, _mm_unpackhi_epi8(c[i], zero));
        }
    }
}

struct BandState
{
    __m128i right = _mm_setzero_si128(), belowOwn = _mm_setzero_si128(), belowNext = _mm_setzero_si128();
    __m128i passedUp = _mm_setzero_si128();
};

// Steps [from, to). Masked steps give lanes outside their row an error of 0, which keeps their state
// at 0 before the row starts and, one step past the row's end, passes up exactly the last cell.
template <bool Masked>
void bandSteps(BandState &s, int from, int to, int width, const qint16 *columns, const __m128i *thresholds, int *error,
               quint8 *bits)
{
    const __m128i lagged = _mm_setr_epi16(0, 2, 4, 6, 8, 10, 12, 14);
    const __m128i white = _mm_set1_epi16(255);
    for (int t = from; t < to; ++t) {
        // Lane 0's cell from the band below is already in its pixel; the shift brings in 0.
        const __m128i fromBelow = _mm_slli_si128(s.passedUp, 2);
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(columns + t * kLanes));
        const __m128i v = _mm_add_epi16(_mm_add_epi16(pixels, s.right), fromBelow);
        const __m128i isWhite = _mm_cmpgt_epi16(v, thresholds[t & 3]); // thresholds less one
        __m128i e = _mm_sub_epi16(v, _mm_and_si128(isWhite, white));
        if constexpr (Masked) {
            const __m128i column = _mm_sub_epi16(_mm_set1_epi16(qint16(t)), lagged);
            const __m128i inRow = _mm_and_si128(_mm_cmpgt_epi16(column, _mm_set1_epi16(-1)),
                                                _mm_cmplt_epi16(column, _mm_set1_epi16(qint16(width))));
            e = _mm_and_si128(e, inRow);
        }
        const BandShares share = bandShares(e);
        s.right = share.right;
        s.passedUp = _mm_add_epi16(s.belowOwn, share.belowLeft);
        s.belowOwn = _mm_add_epi16(s.belowNext, share.below);
        s.belowNext = share.belowRight;
        if (!Masked || t > kSpan)
            error[t - kSpan - 1] = qint16(_mm_extract_epi16(s.passedUp, 7));
        bits[t] = uchar(_mm_movemask_epi8(_mm_packs_epi16(isWhite, isWhite)));
    }
}

// thresholds: per step t & 3, the threshold less one of every lane.
void diffuseBand(int width, int stride, const quint8 *lum, qint16 *columns, const __m128i thresholds[4], int *error,
                 quint8 *bits)
{
    const int steps = width + kSpan + 1;
    bandColumns(lum, stride, steps, columns);
    // Lane 0 starts from the cells the band below left: added here, off the chain of dependent steps.
    for (int t = 0; t < width; ++t)
        columns[t * kLanes] = qint16(columns[t * kLanes] + error[t]);
    BandState state;
    const int ramp = std::min(kSpan + 1, width); // from kSpan + 1 on every lane is inside its row
    bandSteps<true>(state, 0, ramp, width, columns, thresholds, error, bits);
    bandSteps<false>(state, ramp, width, width, columns, thresholds, error, bits);
    bandSteps<true>(state, width, steps, width, columns, thresholds, error, bits);
}

// Row k's pixels are bit k of bits[2k], bits[2k + 1], ...
void bandRow(const quint8 *bits, int lane, int width, uchar *out)
{
    const quint8 *from = bits + kLag * lane;
    const int whole = (width + 7) / 8;
    for (int i = 0; i < whole; ++i) {
        quint64 eight;
        std::memcpy(&eight, from + i * 8, 8);
        out[i] = uchar((((eight >> lane) & 0x0101010101010101ULL) * 0x8040201008040201ULL) >> 56);
    }
    if (width % 8)
        out[whole - 1] &= uchar(0xff << (8 - width % 8));
}
#endif
} // namespace

TRowDitherer::TRowDitherer(int width, int kind, const TRandomByte &random)
    : m_width(width), m_kind(kind), m_random(random), m_lum(size_t(width)), m_white(size_t(width) + 8)
{
    auto fill = [&](auto &matrix, int n) {
        m_matrixSize = n;
        m_thresholds.assign(size_t(n), std::vector<quint8>(size_t(width)));
        for (int r = 0; r < n; ++r)
            for (int x = 0; x < width; ++x)
                m_thresholds[size_t(r)][size_t(x)] = quint8(matrix[r][x % n]);
    };
    if (kind == 3)
        fill(kMatrix2, 2);
    else if (kind == 4)
        fill(kMatrix3, 3);
    else if (kind == 5 || kind == 7)
        fill(kMatrix4, 4);
    else if (kind == 6)
        m_thresholds.assign(1, std::vector<quint8>(size_t(width), 80));
    if (kind == 1 || kind == 7 || kind == 8) {
        m_error.assign(size_t(width) + 1, 0);
        m_lumUpper.assign(size_t(width), 0);
        m_whiteUpper.assign(size_t(width) + 8, 0);
    }
}

void TRowDitherer::DitherBand(const QRgb *const *rows, uchar *const *monoRows)
{
#if defined(__SSE2__)
    if (m_width >= 2 && (m_kind == 1 || m_kind == 7)) {
        const int w = m_width;
        // Room for the shift of row k by 2k and for reading whole groups of eight steps past the end.
        const int stride = w + kSpan + 16;
        if (m_bandLum.empty()) {
            m_bandLum.assign(size_t(stride) * kLanes, 0);
            m_bandColumns.assign(size_t(stride) * kLanes, 0);
            m_bandBits.assign(size_t(stride) + 8, 0);
        }
        for (int k = 0; k < kLanes; ++k)
            diffusionLuminanceSse2(rows[k], w, m_bandLum.data() + k * stride + kLag * k);
        __m128i thresholds[4];
        for (int phase = 0; phase < 4; ++phase) {
            alignas(16) qint16 lane[kLanes];
            for (int k = 0; k < kLanes; ++k) {
                const int column = (phase - kLag * k) & 3; // lane k's column at a step t with t & 3 == phase
                lane[k] = qint16((m_kind == 1 ? 128 : kMatrix4[(m_row + k) % 4][column]) - 1);
            }
            thresholds[phase] = _mm_load_si128(reinterpret_cast<const __m128i *>(lane));
        }
        diffuseBand(w, stride, m_bandLum.data(), m_bandColumns.data(), thresholds, m_error.data(), m_bandBits.data());
        for (int k = 0; k < kLanes; ++k)
            bandRow(m_bandBits.data(), k, w, monoRows[k]);
        m_row += kLanes;
        return;
    }
#endif
    for (int k = 0; k < kBand; k += 2)
        DitherRows(rows[k], rows[k + 1], monoRows[k], monoRows[k + 1]);
}

void TRowDitherer::DitherRow(const QRgb *pixels, uchar *monoRow)
{
    if (m_width > 0) {
        if (m_kind == 1 || m_kind == 7 || m_kind == 8)
            diffuseRow(pixels, monoRow);
        else
            thresholdRow(pixels, monoRow);
    }
    ++m_row;
}

void TRowDitherer::thresholdRow(const QRgb *pixels, uchar *monoRow)
{
    const int w = m_width;
    if (m_kind == 2) {
        rowLuminance<150, 30>(pixels, w, m_lum.data());
        for (int x = 0; x < w; ++x)
            m_white[size_t(x)] = m_lum[size_t(x)] >= m_random() ? 1 : 0;
        packRow(m_white.data(), w, monoRow);
        return;
    }
    const quint8 *t = m_thresholds[size_t(m_row % m_matrixSize)].data();
    int done = 0;
#if defined(__SSE2__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        done = thresholdRowAvx2(pixels, t, w, monoRow);
    done += thresholdRowSse2(pixels + done, t + done, w - done, monoRow + done / 8);
    if (done == w)
        return;
#endif
    rowLuminance<150, 30>(pixels + done, w - done, m_lum.data());
    for (int x = done; x < w; ++x)
        m_white[size_t(x - done)] = m_lum[size_t(x - done)] >= t[x] ? 1 : 0;
    packRow(m_white.data(), w - done, monoRow + done / 8);
}

void TRowDitherer::DitherRows(const QRgb *lower, const QRgb *upper, uchar *lowerRow, uchar *upperRow)
{
    // Random thresholds are drawn row after row, so kind 8 keeps to one row at a time.
    if (m_width < 2 || !(m_kind == 1 || m_kind == 7)) {
        DitherRow(lower, lowerRow);
        DitherRow(upper, upperRow);
        return;
    }
    const int w = m_width;
    rowLuminance<151, 29>(lower, w, m_lum.data());
    rowLuminance<151, 29>(upper, w, m_lumUpper.data());
    if (m_kind == 1) {
        const auto fixed = [](int) { return 128; };
        diffusePair(m_lum.data(), m_lumUpper.data(), m_error.data(), w, m_white.data(), m_whiteUpper.data(), fixed,
                    fixed);
    } else {
        const quint8 *t0 = m_thresholds[size_t(m_row % 4)].data();
        const quint8 *t1 = m_thresholds[size_t((m_row + 1) % 4)].data();
        diffusePair(
            m_lum.data(), m_lumUpper.data(), m_error.data(), w, m_white.data(), m_whiteUpper.data(),
            [t0](int x) { return int(t0[x]); }, [t1](int x) { return int(t1[x]); });
    }
    packRow(m_white.data(), w, lowerRow);
    packRow(m_whiteUpper.data(), w, upperRow);
    m_row += 2;
}

void TRowDitherer::diffuseRow(const QRgb *pixels, uchar *monoRow)
{
    rowLuminance<151, 29>(pixels, m_width, m_lum.data());
    if (m_kind == 1) {
        diffuse(m_lum.data(), m_error.data(), m_width, m_white.data(), [](int) { return 128; });
    } else if (m_kind == 7) {
        const quint8 *t = m_thresholds[size_t(m_row % 4)].data();
        diffuse(m_lum.data(), m_error.data(), m_width, m_white.data(), [t](int x) { return int(t[x]); });
    } else {
        diffuse(m_lum.data(), m_error.data(), m_width, m_white.data(), [this](int) { return m_random(); });
    }
    packRow(m_white.data(), m_width, monoRow);
}
