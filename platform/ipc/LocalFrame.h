#pragma once

#include <QByteArray>

// Framing of every document on the client's local sockets: a 4-byte big-endian length, then that
// many bytes. Frames over kMaxLocalFrameSize are refused in both directions.
inline constexpr qint64 kMaxLocalFrameSize = 1024 * 1024;

QByteArray EncodeLocalFrame(const QByteArray &payload);

// Collects the bytes of one stream and cuts them into frames.
class TLocalFrameReader
{
public:
    enum class Result { NeedMore, Frame, TooLarge };

    void Append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // Takes the next complete frame out of the buffer. TooLarge means the stream is unusable.
    Result Next(QByteArray &payload);
    qsizetype Buffered() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
};
