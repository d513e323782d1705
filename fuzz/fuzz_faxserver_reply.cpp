// Plays the fax server with arbitrary bytes: the greeting line and, after it, the reply, over a
// real connection (a server thread for the process). The greeting and a text reply come back
// trimmed of blanks and control characters; a reply stored in a file is exactly the bytes after
// the greeting line, or there is no file at all. The packets themselves are fuzz_faxserver_packet's.
#include "FuzzTempFolder.h"
#include "client/faxserver/FaxTCPClient.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 2000;

std::mutex g_lock;
QByteArray g_script;

// Sends the script to each connection; when it holds a line end (a greeting the client answers),
// takes the client's command line before closing, so nothing the client sent is left unread.
void serve(int listening)
{
    for (;;) {
        const int peer = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            continue;
        QByteArray script;
        {
            const std::lock_guard<std::mutex> lock(g_lock);
            script = g_script;
        }
        const timeval wait{kWaitMs / 1000, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        qsizetype sent = 0;
        while (sent < script.size()) {
            const ssize_t n = ::send(peer, script.constData() + sent, size_t(script.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        if (script.contains('\n')) {
            char c = 0;
            while (::recv(peer, &c, 1, 0) == 1 && c != '\n') {
            }
        }
        ::close(peer);
    }
}

int startServer()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        std::abort();
    std::thread(serve, fd).detach();
    return ntohs(address.sin_port);
}

bool trimmed(const QString &text)
{
    return text.isEmpty() || (text.front().unicode() > 0x20 && text.back().unicode() > 0x20);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    TFaxTCPClient::TTimeouts timeouts;
    timeouts.ConnectMs = kWaitMs;
    timeouts.GreetingMs = kWaitMs;
    timeouts.IdleMs = kWaitMs;
    timeouts.ReplyMs = 2 * kWaitMs;
    TFaxTCPClient::SetTimeouts(timeouts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int port = startServer();
    static const QString host = QStringLiteral("127.0.0.1");
    static const QString target = QDir(FuzzTempFolder()).filePath(QStringLiteral("reply.pdf"));
    const QByteArray script(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        g_script = script;
    }

    if (!trimmed(TFaxTCPClient::TCPConnectCheck(host, port)))
        std::abort();
    QString text;
    if (TFaxTCPClient::GetMinClientVersionFromServer(text, host, port) && !trimmed(text))
        std::abort();

    QFile::remove(target);
    const bool stored = TFaxTCPClient::GetJobPDF(QStringLiteral("1"), target, host, port);
    QFile file(target);
    if (stored != file.exists())
        std::abort();
    // A greeting without a line end is all the server sent before it closed.
    const qsizetype lineEnd = script.indexOf('\n');
    const QByteArray reply = lineEnd < 0 ? QByteArray() : script.mid(lineEnd + 1);
    if (stored && (!file.open(QIODevice::ReadOnly) || file.readAll() != reply))
        std::abort();
    return 0;
}
