// Feeds arbitrary bytes to the Writer bridge connection as the bridge's replies, through a real
// local socket (one listener for the process). Each call either returns a value or throws
// THostError; a connection that failed is given up, and one that answered stays usable.
#include "FuzzTempFolder.h"
#include "platform/office/writer/WriterBridge.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kCalls = 3;
constexpr int kCallTimeoutMs = 2000;

int listener(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (size_t(name.size()) >= sizeof(address.sun_path))
        std::abort();
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 4) != 0)
        std::abort();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = QDir(FuzzTempFolder()).filePath(QStringLiteral("bridge"));
    static const int listening = listener(path);

    TWriterBridge bridge;
    if (!bridge.Connect(path))
        std::abort();
    const int peer = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        std::abort();
    // The whole reply is there before the first call; what does not fit the socket is left off.
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(peer, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    ::shutdown(peer, SHUT_WR);

    for (int call = 0; call < kCalls && bridge.IsConnected(); ++call) {
        try {
            bridge.Call(QStringLiteral("fuzz"), QJsonArray{call}, kCallTimeoutMs);
        } catch (const THostError &error) {
            if (error.HostLost() && bridge.IsConnected())
                std::abort();
            if (!error.HostLost() && !bridge.IsConnected())
                std::abort();
        }
    }
    ::close(peer);
    return 0;
}
