#pragma once

#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/system/ExchangeLimits.h"
#include "transports/ntlm/NTLM.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

#include <memory>

class QSslSocket;

// A blocking TCP stream with optional TLS and an optional HTTP CONNECT tunnel through a proxy
// (Basic or NTLM authentication). Every wait is bounded by Timeout (the tunnel's answers by
// FHTTPTunnelTimeout) and by Deadline, the end of the whole exchange; a line is read only up to
// MaxLineLength bytes.
class TTCPBlockSocket
{
public:
    // The socket's last error when no tunnel could be opened.
    static constexpr int TunnelError = 10091;

    TTCPBlockSocket();
    ~TTCPBlockSocket();
    TTCPBlockSocket(const TTCPBlockSocket &) = delete;
    TTCPBlockSocket &operator=(const TTCPBlockSocket &) = delete;

    int Timeout = 60000;
    QDeadlineTimer Deadline{QDeadlineTimer::Forever};
    qsizetype MaxLineLength = ExchangeLimits::kMaxReplyLine;
    // Errors of the bounds above.
    static constexpr int LineTooLongError = -3;
    static constexpr int DeadlineError = -4;
    static constexpr int TlsHandshakeError = -2;

    QString FHTTPTunnelIP;
    QString FHTTPTunnelPort;
    QString FHTTPTunnelUser;
    QString FHTTPTunnelPass;
    int FHTTPTunnelTimeout = 30000;
    bool FHTTPTunnel = false;
    QString FHTTPTunnelRemoteIP;
    QString FHTTPTunnelRemotePort;
    TNTLM FNTLM;
    int fResultCode = 0;
    QString fResultString;

    // Certificates trusted for TLS instead of the system's; empty means the system CAs.
    static void SetTrustedCaCertificates(const QList<QSslCertificate> &certificates);

    // Connects to the target, through the tunnel when FHTTPTunnelIP is set.
    bool Connect(const QString &host, const QString &port);
    // TLS handshake on the open connection, verifying the chain and the target's host name.
    bool SSLDoConnect();
    bool IsEncrypted() const;
    // Connected to this machine's own loopback without a tunnel.
    bool IsDirectLoopback() const;
    void CloseSocket();

    bool SendString(const QByteArray &data);
    // Queues data for sending and waits only while more than a few blocks are still unsent, so a
    // long message streams through without being gathered first. Flush waits until all is sent.
    bool SendBuffer(const char *data, qsizetype size);
    bool Flush();
    // One line without its line end; ok is false on a read error or time-out.
    QByteArray RecvString(int timeoutMs, bool *ok);

    // For the protocol on top: a reply it refuses (too long) becomes the socket's last error.
    void SetReplyError(int code, const QString &text) { SetError(code, text); }

    int LastError() const { return m_lastError; }
    QString LastErrorDesc() const { return m_lastErrorDesc; }
    // The last error in the program's language, for a person; LastErrorDesc goes to the log.
    QString LastErrorForUser() const;
    // Why the last TLS handshake refused the server's certificate; empty when it did not.
    QList<QSslError> CertificateErrors() const { return m_certificateErrors; }
    // The host the connection was made to (the tunnel's target, not the proxy).
    QString PeerName() const { return m_peerName; }

private:
    struct ProxyReply;
    enum class ProxyScheme { Open, Basic, NTLM, Other, None };

    bool ConnectRaw(const QString &host, quint16 port);
    bool OpenTunnel(const QString &host, const QString &port);
    ProxyScheme Probe(const QByteArray &connectLines);
    bool TunnelBasic(const QByteArray &connectLines);
    bool TunnelNTLM(const QByteArray &connectLines);
    bool ConnectToProxy();
    bool ReadProxyReply(ProxyReply &reply);
    void SetError(int code, const QString &text);
    // `timeoutMs`, shortened to what is left before Deadline.
    int WaitTime(int timeoutMs) const;
    // Sets the deadline error and answers true once the deadline has passed.
    bool DeadlinePassed();

    std::unique_ptr<QSslSocket> m_socket;
    // Lets a quitting program end the exchange at once.
    EventServingWait::TCancellableSocket m_cancellable;
    QByteArray m_readBuffer;
    QString m_peerName;
    int m_lastError = 0;
    QString m_lastErrorDesc;
    QList<QSslError> m_certificateErrors;
    // The proxy's last status line, named in the error when the tunnel is refused.
    QString m_lastProxyStatus;
};
