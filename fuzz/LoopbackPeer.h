#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <mutex>

// A peer on 127.0.0.1 for the fuzz targets of the blocking clients: each connection it accepts
// gets the next of the answers set for the current input, written at once and followed by the
// end of the stream; what the client sends is read and dropped. One thread serves the
// connections one after another, so a client that has connected is always answered.
class TLoopbackPeer
{
public:
    TLoopbackPeer();
    TLoopbackPeer(const TLoopbackPeer &) = delete;
    TLoopbackPeer &operator=(const TLoopbackPeer &) = delete;

    quint16 Port() const { return m_port; }
    // The answers of the next connections, in order; connections past them get none.
    void SetAnswers(const QList<QByteArray> &answers);

    // The input's pieces at each separator byte.
    static QList<QByteArray> Split(const uint8_t *data, size_t size, char separator);

private:
    void Serve();
    QByteArray NextAnswer();

    int m_listener = -1;
    quint16 m_port = 0;
    std::mutex m_mutex;
    QList<QByteArray> m_answers;
};
