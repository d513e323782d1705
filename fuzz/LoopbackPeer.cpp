#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

TLoopbackPeer::TLoopbackPeer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the zeroed address lets the kernel pick a free port, and getsockname writes that
    // port back into address for m_port.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("loopback peer");
        std::abort();
    }
    m_port = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();
}

void TLoopbackPeer::SetAnswers(const QList<QByteArray> &answers)
{
    const std::lock_guard lock(m_mutex);
    m_answers = answers;
}

QByteArray TLoopbackPeer::NextAnswer()
{
    const std::lock_guard lock(m_mutex);
    // An empty queue gives an empty answer, so the connection gets only the end of the stream.
    return m_answers.isEmpty() ? QByteArray() : m_answers.takeFirst();
}

QList<QByteArray> TLoopbackPeer::Split(const uint8_t *data, size_t size, char separator)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split(separator);
}

void TLoopbackPeer::Serve()
{
    for (;;) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        const QByteArray answer = NextAnswer();
        for (qsizetype sent = 0; sent < answer.size();) {
            const ssize_t n = ::send(connection, answer.constData() + sent, size_t(answer.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        ::shutdown(connection, SHUT_WR);
        char buffer[4096];
        while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(connection);
    }
}
