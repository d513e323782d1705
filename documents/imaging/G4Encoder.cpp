#include "documents/imaging/G4Encoder.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

struct Code
{
    quint16 bits;
    quint8 length;
};

// Run-length codes of T.4: terminating codes for 0 to 63, then make-up codes for 64, 128, ...
// 2560 (from 1792 on the same for both colours).
constexpr Code kWhite[104] = {
    {0x35, 8},  {0x07, 6},  {0x07, 4},  {0x08, 4},  {0x0b, 4},  {0x0c, 4},  {0x0e, 4},  {0x0f, 4},  {0x13, 5},
    {0x14, 5},  {0x07, 5},  {0x08, 5},  {0x08, 6},  {0x03, 6},  {0x34, 6},  {0x35, 6},  {0x2a, 6},  {0x2b, 6},
    {0x27, 7},  {0x0c, 7},  {0x08, 7},  {0x17, 7},  {0x03, 7},  {0x04, 7},  {0x28, 7},  {0x2b, 7},  {0x13, 7},
    {0x24, 7},  {0x18, 7},  {0x02, 8},  {0x03, 8},  {0x1a, 8},  {0x1b, 8},  {0x12, 8},  {0x13, 8},  {0x14, 8},
    {0x15, 8},  {0x16, 8},  {0x17, 8},  {0x28, 8},  {0x29, 8},  {0x2a, 8},  {0x2b, 8},  {0x2c, 8},  {0x2d, 8},
    {0x04, 8},  {0x05, 8},  {0x0a, 8},  {0x0b, 8},  {0x52, 8},  {0x53, 8},  {0x54, 8},  {0x55, 8},  {0x24, 8},
    {0x25, 8},  {0x58, 8},  {0x59, 8},  {0x5a, 8},  {0x5b, 8},  {0x4a, 8},  {0x4b, 8},  {0x32, 8},  {0x33, 8},
    {0x34, 8},  {0x1b, 5},  {0x12, 5},  {0x17, 6},  {0x37, 7},  {0x36, 8},  {0x37, 8},  {0x64, 8},  {0x65, 8},
    {0x68, 8},  {0x67, 8},  {0xcc, 9},  {0xcd, 9},  {0xd2, 9},  {0xd3, 9},  {0xd4, 9},  {0xd5, 9},  {0xd6, 9},
    {0xd7, 9},  {0xd8, 9},  {0xd9, 9},  {0xda, 9},  {0xdb, 9},  {0x98, 9},  {0x99, 9},  {0x9a, 9},  {0x18, 6},
    {0x9b, 9},  {0x08, 11}, {0x0c, 11}, {0x0d, 11}, {0x12, 12}, {0x13, 12}, {0x14, 12}, {0x15, 12}, {0x16, 12},
    {0x17, 12}, {0x1c, 12}, {0x1d, 12}, {0x1e, 12}, {0x1f, 12},
};

constexpr Code kBlack[104] = {
    {0x37, 10}, {0x02, 3},  {0x03, 2},  {0x02, 2},  {0x03, 3},  {0x03, 4},  {0x02, 4},  {0x03, 5},  {0x05, 6},
    {0x04, 6},  {0x04, 7},  {0x05, 7},  {0x07, 7},  {0x04, 8},  {0x07, 8},  {0x18, 9},  {0x17, 10}, {0x18, 10},
    {0x08, 10}, {0x67, 11}, {0x68, 11}, {0x6c, 11}, {0x37, 11}, {0x28, 11}, {0x17, 11}, {0x18, 11}, {0xca, 12},
    {0xcb, 12}, {0xcc, 12}, {0xcd, 12}, {0x68, 12}, {0x69, 12}, {0x6a, 12}, {0x6b, 12}, {0xd2, 12}, {0xd3, 12},
    {0xd4, 12}, {0xd5, 12}, {0xd6, 12}, {0xd7, 12}, {0x6c, 12}, {0x6d, 12}, {0xda, 12}, {0xdb, 12}, {0x54, 12},
    {0x55, 12}, {0x56, 12}, {0x57, 12}, {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12},
    {0x38, 12}, {0x27, 12}, {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2b, 12}, {0x2c, 12}, {0x5a, 12}, {0x66, 12},
    {0x67, 12}, {0x0f, 10}, {0xc8, 12}, {0xc9, 12}, {0x5b, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12}, {0x6c, 13},
    {0x6d, 13}, {0x4a, 13}, {0x4b, 13}, {0x4c, 13}, {0x4d, 13}, {0x72, 13}, {0x73, 13}, {0x74, 13}, {0x75, 13},
    {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13}, {0x54, 13}, {0x55, 13}, {0x5a, 13}, {0x5b, 13}, {0x64, 13},
    {0x65, 13}, {0x08, 11}, {0x0c, 11}, {0x0d, 11}, {0x12, 12}, {0x13, 12}, {0x14, 12}, {0x15, 12}, {0x16, 12},
    {0x17, 12}, {0x1c, 12}, {0x1d, 12}, {0x1e, 12}, {0x1f, 12},
};

// Vertical codes for b1 - a1 from -3 to 3 (a1 three to the right of b1 first).
constexpr Code kVertical[7] = {{0x03, 7}, {0x03, 6}, {0x03, 3}, {0x1, 1}, {0x2, 3}, {0x02, 6}, {0x02, 7}};
constexpr Code kPass = {0x1, 4};
constexpr Code kHorizontal = {0x1, 3};
constexpr Code kEol = {0x1, 12};

class BitWriter
{
public:
    explicit BitWriter(QByteArray &out) : m_out(out) {}

    // Room for at least `bytes` more bytes.
    void Reserve(qsizetype bytes)
    {
        if (m_out.size() - m_used < bytes)
            m_out.resize(std::max(m_out.size() * 2, m_used + bytes));
    }

    void Put(Code code)
    {
        m_bits = (m_bits << code.length) | code.bits;
        m_count += code.length;
        if (m_count >= 32) {
            m_count -= 32;
            const quint32 word = qToBigEndian(quint32(m_bits >> m_count));
            std::memcpy(m_out.data() + m_used, &word, 4);
            m_used += 4;
        }
    }

    // A run of one colour: make-up codes of 2560 while more than that is left, one make-up code,
    // and the terminating code, as libtiff puts them.
    void PutRun(int run, const Code *codes)
    {
        while (run >= 2624) {
            Put(codes[63 + (2560 >> 6)]);
            run -= 2560;
        }
        if (run >= 64) {
            Put(codes[63 + (run >> 6)]);
            run &= 63;
        }
        Put(codes[run]);
    }

    // The bits left, padded with zero bits to a whole byte; the output cut to what was written.
    void Finish()
    {
        Reserve(8);
        while (m_count >= 8) {
            m_count -= 8;
            m_out[m_used++] = char(m_bits >> m_count);
        }
        if (m_count > 0)
            m_out[m_used++] = char(m_bits << (8 - m_count));
        m_count = 0;
        m_out.truncate(m_used);
    }

private:
    QByteArray &m_out;
    qsizetype m_used = 0;
    quint64 m_bits = 0; // the last m_count bits are pending
    int m_count = 0;
};

// The positions where a row changes colour (white before the first pixel), followed by `width`
// three times so that the coding may look past the last change.
void changes(const uchar *row, int width, std::vector<int> &out)
{
    out.clear();
    quint64 previous = 0; // the colour left of the word, in its top bit
    // The 64 pixels from `base`, first in the top bit; a set bit of `change` is a change.
    const auto word = [&](const uchar *bytes, int base) {
        quint64 pixels;
        std::memcpy(&pixels, bytes, 8);
        pixels = qFromBigEndian(pixels);
        quint64 change = pixels ^ ((pixels >> 1) | previous);
        previous = pixels << 63;
        while (change) {
            const int at = base + std::countl_zero(change);
            if (at >= width)
                return;
            out.push_back(at);
            change &= ~(quint64(1) << (63 - (at - base)));
        }
    };
    const int whole = width / 64;
    for (int w = 0; w < whole; ++w)
        word(row + 8 * w, 64 * w);
    if (width % 64) {
        uchar tail[8] = {};
        std::memcpy(tail, row + 8 * whole, size_t((width % 64 + 7) / 8));
        word(tail, 64 * whole);
    }
    out.insert(out.end(), 3, width);
}

} // namespace

QByteArray G4Encoder::Encode(const uchar *rows, qsizetype rowBytes, int width, int height)
{
    QByteArray out;
    if (width <= 0 || height <= 0)
        return out;
    BitWriter writer(out);
    writer.Reserve(qsizetype(rowBytes) * height / 8 + 64);
    std::vector<int> reference{width, width, width}; // the white row above the first
    std::vector<int> current;
    for (int y = 0; y < height; ++y) {
        // Every step moves a0 on, and no step takes more than 8 bytes (long runs aside).
        writer.Reserve(qsizetype(width + 1) * 8 + width / 2560 * 4);
        changes(rows + rowBytes * y, width, current);
        int a0 = -1;
        bool black = false;  // the colour at a0
        size_t i = 0, j = 0; // first changes right of a0 in the coding and the reference row
        while (a0 < width) {
            while (current[i] <= a0)
                ++i;
            while (reference[j] <= a0)
                ++j;
            // b1 changes to the colour opposite a0's: changes to black sit at even places.
            const size_t b = j + ((j & 1) != size_t(black));
            const int a1 = current[i], b1 = reference[b], b2 = reference[b + 1];
            if (b2 < a1) {
                writer.Put(kPass);
                a0 = b2;
            } else if (const int d = b1 - a1; d >= -3 && d <= 3) {
                writer.Put(kVertical[d + 3]);
                a0 = a1;
                black = !black;
            } else {
                const int a2 = current[i + 1];
                writer.Put(kHorizontal);
                writer.PutRun(a1 - std::max(a0, 0), black ? kBlack : kWhite);
                writer.PutRun(a2 - a1, black ? kWhite : kBlack);
                a0 = a2;
            }
        }
        std::swap(reference, current);
    }
    writer.Put(kEol);
    writer.Put(kEol);
    writer.Finish();
    return out;
}
