/*
 * Writes and cuts length-prefixed frames: encoding puts the payload's size before it, and the
 * reader removes a frame only once the prefix and all its bytes have arrived.
 */
#include "platform/ipc/LocalFrame.h"

#include <QtEndian>

QByteArray EncodeLocalFrame(const QByteArray &payload)
{
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame.append(payload);
    return frame;
}

TLocalFrameReader::Result TLocalFrameReader::Next(QByteArray &payload)
{
    if (m_buffer.size() < 4)
        return Result::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length > kMaxLocalFrameSize)
        return Result::TooLarge;
    // With a prefix of 10, 14 buffered bytes are needed; at 13 nothing is removed, so a later
    // Append can complete the frame.
    if (m_buffer.size() < 4 + qsizetype(length))
        return Result::NeedMore;
    payload = m_buffer.mid(4, length);
    m_buffer.remove(0, 4 + qsizetype(length));
    return Result::Frame;
}
