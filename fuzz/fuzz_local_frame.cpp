// Cuts an arbitrary byte stream into local frames, handed to the reader in pieces of every size:
// the frames must not depend on how the stream arrived, and each must encode back to its bytes.
#include "platform/ipc/LocalFrame.h"

#include <QList>

#include <cstdint>
#include <cstdlib>

namespace {

struct TCut
{
    QList<QByteArray> frames;
    bool tooLarge = false;
    qsizetype left = 0;
};

TCut cut(const QByteArray &stream, qsizetype piece)
{
    TCut result;
    TLocalFrameReader reader;
    for (qsizetype at = 0; at < stream.size() && !result.tooLarge; at += piece) {
        reader.Append(stream.mid(at, piece));
        for (;;) {
            QByteArray payload;
            const TLocalFrameReader::Result r = reader.Next(payload);
            if (r == TLocalFrameReader::Result::NeedMore)
                break;
            if (r == TLocalFrameReader::Result::TooLarge) {
                result.tooLarge = true;
                break;
            }
            if (payload.size() > kMaxLocalFrameSize)
                std::abort();
            result.frames << payload;
        }
    }
    result.left = reader.Buffered();
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the size of the pieces.
    const qsizetype piece = qsizetype(data[0] % 16) + 1;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const TCut whole = cut(stream, qMax<qsizetype>(1, stream.size()));
    const TCut pieces = cut(stream, piece);
    if (whole.frames != pieces.frames || whole.tooLarge != pieces.tooLarge)
        std::abort();
    QByteArray again;
    for (const QByteArray &frame : whole.frames)
        again += EncodeLocalFrame(frame);
    if (!stream.startsWith(again))
        std::abort();
    if (!whole.tooLarge && again.size() + whole.left != stream.size())
        std::abort();
    return 0;
}
