// Plays an HTTP proxy whose answers to CONNECT are the input, one connection's answer per piece
// between NUL bytes: the probe, then Basic or NTLM (whose challenge is the proxy's too) on fresh
// connections. Once a tunnel is open, the rest of its answer is the far end's first line.
#include "LoopbackPeer.h"
#include "transports/smtp/TCPBlockSocket.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TLoopbackPeer peer;
    peer.SetAnswers(TLoopbackPeer::Split(data, size, '\0'));

    TTCPBlockSocket socket;
    socket.Timeout = 10000;
    socket.FHTTPTunnelTimeout = 10000;
    socket.Deadline.setRemainingTime(10000);
    socket.FHTTPTunnelIP = QStringLiteral("127.0.0.1");
    socket.FHTTPTunnelPort = QString::number(peer.Port());
    socket.FHTTPTunnelUser = QStringLiteral("DOMAIN\\user");
    socket.FHTTPTunnelPass = QStringLiteral("secret");
    const bool open = socket.Connect(QStringLiteral("mail.example.test"), QStringLiteral("25"));
    if (open != socket.FHTTPTunnel || (!open && socket.LastError() == 0))
        std::abort();
    if (open) {
        bool ok = false;
        socket.RecvString(1000, &ok);
    }
    socket.CloseSocket();
    return 0;
}
