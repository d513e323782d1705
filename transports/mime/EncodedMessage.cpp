/*
 * Builds a message body as a list of pieces. Consecutive plain bytes are joined as they arrive,
 * while binary data is kept raw and base64-encoded only when written. Size predicts the written
 * length without encoding anything. WriteTo streams the pieces to a sink, encoding each binary
 * piece block by block into one reused buffer, and ToByteArray reserves Size bytes and collects
 * the sink's output.
 */
#include "transports/mime/EncodedMessage.h"

#include <cstring>

namespace {

constexpr qsizetype kLineChars = 76;
// 76 / 4 * 3 = 57 input bytes per line.
constexpr qsizetype kLineInput = kLineChars / 4 * 3; // 57 bytes make one full line
// Input per block written out: a few hundred lines keep the reused buffer in the cache.
constexpr qsizetype kBlockInput = kLineInput * 512;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Four characters for every started group of three bytes, plus a CRLF for every started
// 76-character line. For 100 bytes: 136 characters on 2 lines, which gives 140. Only the last line
// can be short, so the formula matches AppendBase64Lines exactly.
qsizetype base64LinesSize(qsizetype size)
{
    const qsizetype chars = (size + 2) / 3 * 4;
    return chars + (chars + kLineChars - 1) / kLineChars * 2;
}

// Encodes whole groups of three bytes; returns the end of the output.
char *encodeGroups(const unsigned char *in, qsizetype groups, char *out)
{
    for (qsizetype i = 0; i < groups; ++i, in += 3) {
        const unsigned v = unsigned(in[0]) << 16 | unsigned(in[1]) << 8 | in[2];
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = kAlphabet[v & 63];
        out += 4;
    }
    return out;
}

} // namespace

void TEncodedMessage::AppendText(const QByteArray &text)
{
    if (text.isEmpty())
        return;
    // Text appended right after text is merged into the same piece.
    if (!m_pieces.isEmpty() && !m_pieces.last().base64)
        m_pieces.last().bytes += text;
    else
        m_pieces.append({text, false});
}

void TEncodedMessage::AppendBase64(QByteArray data)
{
    if (!data.isEmpty())
        m_pieces.append({std::move(data), true});
}

qint64 TEncodedMessage::Size() const
{
    qint64 size = 0;
    for (const Piece &piece : m_pieces)
        size += piece.base64 ? base64LinesSize(piece.bytes.size()) : piece.bytes.size();
    return size;
}

void TEncodedMessage::AppendBase64Lines(const char *data, qsizetype size, QByteArray &out)
{
    const qsizetype start = out.size();
    out.resize(start + base64LinesSize(size));
    char *o = out.data() + start;
    const auto *in = reinterpret_cast<const unsigned char *>(data);
    while (size > 0) {
        const qsizetype take = std::min(size, kLineInput);
        const qsizetype groups = take / 3;
        o = encodeGroups(in, groups, o);
        in += groups * 3;
        if (const qsizetype rest = take - groups * 3; rest > 0) {
            // A short tail of 1 or 2 bytes is zero-padded to a group, and '=' marks each missing
            // byte.
            const unsigned v = unsigned(in[0]) << 16 | (rest > 1 ? unsigned(in[1]) << 8 : 0u);
            *o++ = kAlphabet[v >> 18];
            *o++ = kAlphabet[(v >> 12) & 63];
            *o++ = rest > 1 ? kAlphabet[(v >> 6) & 63] : '=';
            *o++ = '=';
            in += rest;
        }
        *o++ = '\r';
        *o++ = '\n';
        size -= take;
    }
}

bool TEncodedMessage::WriteTo(const Sink &sink) const
{
    QByteArray block; // reused for every block of every attachment
    for (const Piece &piece : m_pieces) {
        if (!piece.base64) {
            if (!sink(piece.bytes.constData(), piece.bytes.size(), false))
                return false;
            continue;
        }
        // Reserved once per binary piece; resize(0) keeps that capacity for the following blocks.
        // kBlockInput is a multiple of 57, so block ends fall on line ends and the blocks add up
        // to exactly base64LinesSize of the whole piece.
        block.reserve(base64LinesSize(kBlockInput));
        for (qsizetype pos = 0; pos < piece.bytes.size(); pos += kBlockInput) {
            block.resize(0);
            AppendBase64Lines(piece.bytes.constData() + pos, std::min(kBlockInput, piece.bytes.size() - pos), block);
            // The last sink argument tells it that this chunk is base64 output.
            if (!sink(block.constData(), block.size(), true))
                return false;
        }
    }
    return true;
}

QByteArray TEncodedMessage::ToByteArray() const
{
    QByteArray out;
    out.reserve(qsizetype(Size()));
    // This sink never refuses, so the result of WriteTo is not checked.
    WriteTo([&out](const char *data, qsizetype size, bool) {
        out.append(data, size);
        return true;
    });
    return out;
}
