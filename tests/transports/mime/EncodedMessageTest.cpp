/*
 * Checks that TEncodedMessage, built from text pieces and base64-encoded data, gives the same
 * bytes through ToByteArray, Size and the streaming WriteTo. The reference is Qt's own base64 cut
 * into 76-character CRLF lines. WriteTo hands blocks to a sink together with a flag that marks
 * base64 blocks, and it stops as soon as the sink returns false.
 */
#include "transports/mime/EncodedMessage.h"

#include <gtest/gtest.h>

namespace {

// Base64 in lines of 76 characters, as the message writer has always put attachments.
QByteArray referenceLines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    for (qsizetype pos = 0; pos < encoded.size(); pos += 76)
        out += encoded.mid(pos, 76) + "\r\n";
    return out;
}

// Deterministic, varied bytes of the given length; two calls with the same size give equal data,
// so the expected output and the encoded input match.
QByteArray bytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 7919 + i / 251) & 0xff);
    return data;
}

} // namespace

TEST(EncodedMessage, StreamedAttachmentsAreTheBase64LinesOfTheWholeFile)
{
    // Around a line (57 bytes), padding (1 or 2 left over) and a written block (512 lines).
    for (const qsizetype size : {1, 2, 3, 56, 57, 58, 114, 29183, 29184, 29185, 100001}) {
        TEncodedMessage message;
        message.AppendText("head\r\n");
        message.AppendBase64(bytes(size));
        message.AppendText("--end--\r\n");
        const QByteArray expected = "head\r\n" + referenceLines(bytes(size)) + "--end--\r\n";
        EXPECT_EQ(message.ToByteArray(), expected) << size;
        EXPECT_EQ(message.Size(), expected.size()) << size;

        QByteArray streamed;
        bool lineStartsWithDot = false;
        // The sink appends every block and, for base64 blocks only, notes whether any line there
        // starts with a dot.
        message.WriteTo([&](const char *data, qsizetype length, bool base64) {
            const QByteArray block(data, length);
            if (base64)
                lineStartsWithDot = lineStartsWithDot || block.startsWith('.') || block.contains("\n.");
            streamed += block;
            return true;
        });
        EXPECT_EQ(streamed, expected) << size;
        EXPECT_FALSE(lineStartsWithDot) << size;
    }
}

TEST(EncodedMessage, ASinkThatRefusesStopsTheWriting)
{
    TEncodedMessage message;
    message.AppendText("a\r\n");
    message.AppendBase64(bytes(100000));
    int calls = 0;
    // The sink accepts the first block and refuses the second; WriteTo must return false and make
    // no third call, although 100000 bytes, about 1755 lines of base64, leave much more to write.
    EXPECT_FALSE(message.WriteTo([&](const char *, qsizetype, bool) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}
