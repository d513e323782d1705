/*
 * Wraps a QSslSocket as a blocking stream that Connect opens either directly or through an HTTP
 * CONNECT tunnel. The tunnel path first probes the proxy without credentials, then authenticates
 * with Basic or NTLM. SSLDoConnect then starts TLS on that connection, and SendBuffer, Flush and
 * RecvString carry the protocol. Every wait goes through WaitTime and DeadlinePassed, so both
 * Timeout and Deadline bound it. m_lastError holds a Qt socket error plus one, a negative bound
 * error, or TunnelError. m_cancellable watches the current socket's descriptor and is set to -1
 * whenever that socket goes away. A single file-wide TTrustedCertificates supplies the CA list to
 * every instance.
 */
#include "transports/smtp/TCPBlockSocket.h"

#include "transports/core/ConnectionFailureText.h"
#include "transports/core/TrustedCertificates.h"
#include "transports/smtp/CertificateProblems.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSslConfiguration>
#include <QSslSocket>

#include <netdb.h>

namespace {

// One list for all sockets of the process, set through SetTrustedCaCertificates and read at each
// TLS handshake.
TTrustedCertificates trust;

// Port text to its number; service names such as "smtp" are allowed.
quint16 portNumber(const QString &port)
{
    // "587" gives 587 and "70000" gives 0; a name such as "smtp" is looked up for TCP, and its
    // network-order port is converted. Callers treat 0 as invalid.
    bool ok = false;
    const uint number = port.trimmed().toUInt(&ok);
    if (ok)
        return number <= 65535 ? quint16(number) : 0;
    const QByteArray name = port.trimmed().toLatin1();
    if (name.isEmpty())
        return 0;
    servent result{};
    servent *found = nullptr;
    char buffer[1024];
    if (getservbyname_r(name.constData(), "tcp", &result, buffer, sizeof buffer, &found) == 0 && found)
        return ntohs(quint16(found->s_port));
    return 0;
}

// The whole line is upper-cased, so the prefixes passed here must themselves be upper case.
bool startsWithNoCase(const QByteArray &line, const char *prefix) { return line.toUpper().startsWith(prefix); }

} // namespace

// scheme becomes Open on a 2xx status, otherwise it comes from Proxy-Authenticate lines; complete
// is set once the blank line has ended the headers.
struct TTCPBlockSocket::ProxyReply
{
    int code = 0;
    QString reason;
    bool statusSeen = false;
    ProxyScheme scheme = ProxyScheme::None;
    QByteArray ntlmChallenge;
    bool closeAfter = false;
    bool complete = false;
};

TTCPBlockSocket::TTCPBlockSocket() = default;

TTCPBlockSocket::~TTCPBlockSocket() { CloseSocket(); }

void TTCPBlockSocket::SetTrustedCaCertificates(const QList<QSslCertificate> &certificates) { trust.Set(certificates); }

void TTCPBlockSocket::SetError(int code, const QString &text)
{
    m_lastError = code;
    m_lastErrorDesc = text;
}

QString TTCPBlockSocket::LastErrorForUser() const
{
    if (m_lastError == DeadlineError)
        return ConnectionFailureText::Text(ConnectionFailureText::kNoAnswerInTime);
    if (m_lastError == LineTooLongError)
        return ConnectionFailureText::Text(ConnectionFailureText::kReplyTooLong, {MaxLineLength});
    // The socket's own errors are kept one above Qt's.
    if (m_lastError > 0 && m_lastError != TunnelError)
        return ConnectionFailureText::ForSocketError(QAbstractSocket::SocketError(m_lastError - 1), m_lastErrorDesc);
    return m_lastErrorDesc;
}

int TTCPBlockSocket::WaitTime(int timeoutMs) const
{
    // With Timeout 60000 and 5000 ms left, the wait is 5000; with no deadline it is 60000; once
    // the deadline has expired it is 0.
    const qint64 left = Deadline.remainingTime(); // -1: no deadline
    return left < 0 ? timeoutMs : int(qMin<qint64>(left, timeoutMs));
}

bool TTCPBlockSocket::DeadlinePassed()
{
    // This overwrites any earlier error, and callers test it before storing the socket's error, so
    // a wait cut short by the deadline reports the deadline.
    if (!Deadline.hasExpired())
        return false;
    SetError(DeadlineError, QStringLiteral("the exchange took longer than its deadline"));
    return true;
}

void TTCPBlockSocket::CloseSocket()
{
    if (!m_socket)
        return;
    // The watch is dropped before abort so that no cancellation targets a closed descriptor; a
    // second call returns at once.
    m_cancellable.Watch(-1);
    m_socket->abort();
    m_socket.reset();
    FHTTPTunnel = false;
}

bool TTCPBlockSocket::ConnectRaw(const QString &host, quint16 port)
{
    // Any previous connection is closed first, so one instance holds one connection at a time.
    CloseSocket();
    m_socket = std::make_unique<QSslSocket>();
    m_socket->connectToHost(host, port);
    // The descriptor is watched during the blocking connect so a quitting program can end it.
    m_cancellable.Watch(m_socket->socketDescriptor());
    if (!m_socket->waitForConnected(WaitTime(Timeout))) {
        if (!DeadlinePassed())
            SetError(int(m_socket->error()) + 1, m_socket->errorString());
        m_cancellable.Watch(-1);
        // After a failed connect m_socket is null, which the send and receive paths read as "not
        // connected".
        m_socket.reset();
        return false;
    }
    // Watched again once connected, with the descriptor the connected socket now reports.
    m_cancellable.Watch(m_socket->socketDescriptor());
    // Every write is a whole command or a large block: holding back the small end of a message until
    // the peer's delayed acknowledgement arrives would only add its delay to every send.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

bool TTCPBlockSocket::Connect(const QString &host, const QString &port)
{
    // Errors of an earlier attempt are cleared, including certificate errors, so CertificateErrors
    // speaks only of this connection.
    m_lastError = 0;
    m_lastErrorDesc.clear();
    m_certificateErrors.clear();
    // The trimmed target host is kept even when tunnelling, because TLS later checks the
    // certificate against it and not against the proxy.
    m_peerName = host.trimmed();
    if (!FHTTPTunnelIP.isEmpty())
        return OpenTunnel(m_peerName, port);
    const quint16 number = portNumber(port);
    if (number == 0) {
        SetError(-1, QStringLiteral("invalid port"));
        return false;
    }
    return ConnectRaw(m_peerName, number);
}

bool TTCPBlockSocket::SSLDoConnect()
{
    if (!m_socket)
        return false;
    // Starts from Qt's default configuration; a non-empty trusted list replaces its CA
    // certificates, and an empty one keeps the system CAs.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> trusted = trust.Get();
    if (!trusted.isEmpty())
        config.setCaCertificates(trusted);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(config);
    m_socket->setPeerVerifyName(m_peerName);
    m_socket->startClientEncryption();
    if (!m_socket->waitForEncrypted(WaitTime(Timeout))) {
        // The handshake errors are kept for CertificateErrors, and the logged text names them in
        // preference to Qt's general message.
        m_certificateErrors = m_socket->sslHandshakeErrors();
        if (!DeadlinePassed())
            SetError(TlsHandshakeError,
                     QStringLiteral("TLS handshake failed: ") +
                         (m_certificateErrors.isEmpty() ? m_socket->errorString()
                                                        : CertificateProblems::ForLog(m_certificateErrors)));
        return false;
    }
    return true;
}

bool TTCPBlockSocket::IsEncrypted() const { return m_socket && m_socket->isEncrypted(); }

bool TTCPBlockSocket::IsDirectLoopback() const
{
    // False whenever a tunnel is configured or open, even if the proxy itself runs on loopback.
    return m_socket && FHTTPTunnelIP.isEmpty() && !FHTTPTunnel && m_socket->peerAddress().isLoopback();
}

bool TTCPBlockSocket::SendString(const QByteArray &data)
{
    return SendBuffer(data.constData(), data.size()) && Flush();
}

bool TTCPBlockSocket::SendBuffer(const char *data, qsizetype size)
{
    // With 64 KiB blocks, writes continue without waiting until more than 256 KiB (plain plus
    // encrypted) is still unsent.
    constexpr qint64 maxQueued = 256 * 1024;
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // A write that Qt does not take in full fails the send at once.
    if (m_socket->write(data, size) != size)
        return false;
    while (m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() > maxQueued) {
        if (DeadlinePassed())
            return false;
        if (!m_socket->waitForBytesWritten(WaitTime(Timeout))) {
            if (!DeadlinePassed())
                SetError(int(m_socket->error()) + 1, m_socket->errorString());
            return false;
        }
    }
    return true;
}

bool TTCPBlockSocket::Flush()
{
    if (!m_socket)
        return false;
    // Waits until both the plain buffer and the TLS buffer are empty.
    while (m_socket->bytesToWrite() > 0 || m_socket->encryptedBytesToWrite() > 0) {
        if (DeadlinePassed())
            return false;
        if (!m_socket->waitForBytesWritten(WaitTime(Timeout))) {
            if (!DeadlinePassed())
                SetError(int(m_socket->error()) + 1, m_socket->errorString());
            return false;
        }
    }
    return true;
}

QByteArray TTCPBlockSocket::RecvString(int timeoutMs, bool *ok)
{
    *ok = false;
    if (!m_socket || DeadlinePassed())
        return {};
    while (!m_socket->canReadLine()) {
        // A line without its end is never gathered past the limit, however fast it comes.
        if (m_socket->bytesAvailable() > MaxLineLength) {
            SetError(LineTooLongError, QStringLiteral("a line longer than %1 bytes came").arg(MaxLineLength));
            return {};
        }
        if (DeadlinePassed())
            return {};
        // A peer that disconnects before ending its line fails the read with the socket's error.
        if (m_socket->state() != QAbstractSocket::ConnectedState || !m_socket->waitForReadyRead(WaitTime(timeoutMs))) {
            if (!DeadlinePassed())
                SetError(int(m_socket->error()) + 1, m_socket->errorString());
            return {};
        }
    }
    // Taken from the socket's buffer a byte at a time: a read of the longest line allowed would
    // set aside that much for every short reply line.
    QByteArray line;
    char c = 0;
    // At most MaxLineLength + 3 bytes are taken; if no '\n' has come by then, the line counts as
    // too long.
    while (line.size() < MaxLineLength + 3 && m_socket->getChar(&c)) {
        line += c;
        if (c == '\n')
            break;
    }
    if (!line.endsWith('\n')) {
        SetError(LineTooLongError, QStringLiteral("a line longer than %1 bytes came").arg(MaxLineLength));
        return {};
    }
    // Every trailing CR and LF is stripped: "250 OK\r\n" becomes "250 OK".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    *ok = true;
    return line;
}

bool TTCPBlockSocket::ConnectToProxy()
{
    const quint16 number = portNumber(FHTTPTunnelPort);
    if (number == 0) {
        SetError(-1, QStringLiteral("invalid proxy port"));
        return false;
    }
    return ConnectRaw(FHTTPTunnelIP, number);
}

// Reads the header block of a proxy answer and, for an answer that is not a success, its body,
// so that the next request on the same connection starts at a message boundary.
bool TTCPBlockSocket::ReadProxyReply(ProxyReply &reply)
{
    qint64 contentLength = 0;
    for (;;) {
        // Headers are read until the blank line, each with the tunnel's own timeout, still bounded
        // by Deadline inside RecvString.
        bool ok = false;
        const QByteArray line = RecvString(FHTTPTunnelTimeout, &ok);
        if (!ok)
            return false;
        if (line.isEmpty())
            break;
        if (line.startsWith("HTTP/")) {
            m_lastProxyStatus = QString::fromLatin1(line.trimmed().left(200));
            // "HTTP/1.1 407 Proxy Authentication Required" gives code 407 and reason "Proxy
            // Authentication Required"; the status line kept for errors is cut to 200 characters.
            const QList<QByteArray> words = line.simplified().split(' ');
            reply.statusSeen = true;
            reply.code = words.size() > 1 ? words.at(1).toInt() : 0;
            const qsizetype codeEnd = words.size() > 1 ? line.indexOf(words.at(1)) + words.at(1).size() : line.size();
            reply.reason = QString::fromLatin1(line.mid(codeEnd).trimmed());
            if (reply.code >= 200 && reply.code < 300)
                reply.scheme = ProxyScheme::Open;
        } else if (startsWithNoCase(line, "PROXY-AUTHENTICATE")) {
            const QByteArray upper = line.toUpper();
            // Across several Proxy-Authenticate lines, the last one naming Basic or NTLM sets the
            // scheme; Other is set only while no scheme has been seen yet.
            if (upper.contains("BASIC"))
                reply.scheme = ProxyScheme::Basic;
            else if (upper.contains("NTLM"))
                reply.scheme = ProxyScheme::NTLM;
            else if (reply.scheme == ProxyScheme::None)
                reply.scheme = ProxyScheme::Other;
            const QList<QByteArray> words = line.simplified().split(' ');
            // Word 0 is the header name, word 1 the scheme, and word 2 the NTLM token; only the
            // first such token is kept.
            if (reply.ntlmChallenge.isEmpty() && words.size() > 2 && words.at(1).toUpper() == "NTLM")
                reply.ntlmChallenge = words.at(2);
        } else if (startsWithNoCase(line, "CONTENT-LENGTH:")) {
            // 15 is the length of "Content-Length:".
            contentLength = line.mid(15).trimmed().toLongLong();
        } else if (startsWithNoCase(line, "CONNECTION:") || startsWithNoCase(line, "PROXY-CONNECTION:")) {
            if (line.toLower().contains("close"))
                reply.closeAfter = true;
        }
    }
    reply.complete = true;
    // After a 2xx the body is not read, because the following bytes belong to the tunnelled
    // stream.
    if (reply.code >= 200 && reply.code < 300)
        return true;
    while (contentLength > 0 && m_socket) {
        // If the rest of the body does not arrive in time, the connection is marked not reusable.
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(FHTTPTunnelTimeout)) {
            reply.closeAfter = true;
            break;
        }
        contentLength -= m_socket->read(qMin<qint64>(contentLength, m_socket->bytesAvailable())).size();
    }
    return true;
}

TTCPBlockSocket::ProxyScheme TTCPBlockSocket::Probe(const QByteArray &connectLines)
{
    if (!ConnectToProxy())
        return ProxyScheme::None;
    ProxyReply reply;
    // The probe sends CONNECT without credentials; a send or read failure makes the answer None.
    if (!SendString(connectLines + "Connection: Keep-Alive\r\nProxy-Connection: Keep-Alive\r\n\r\n") ||
        !ReadProxyReply(reply))
        reply.scheme = ProxyScheme::None;
    if (reply.scheme == ProxyScheme::Open) {
        FHTTPTunnel = true;
        return reply.scheme;
    }
    // Any answer other than Open closes this connection, so the authenticating paths start on a
    // fresh one.
    CloseSocket();
    return reply.scheme;
}

bool TTCPBlockSocket::TunnelBasic(const QByteArray &connectLines)
{
    if (!ConnectToProxy())
        return false;
    QByteArray request = connectLines;
    // The credentials header is sent only when a user is set: "user:pass" in Latin-1, Base64
    // encoded.
    if (!FHTTPTunnelUser.isEmpty())
        request += "Proxy-Authorization: Basic " +
                   (FHTTPTunnelUser + QLatin1Char(':') + FHTTPTunnelPass).toLatin1().toBase64() + "\r\n";
    request += "\r\n";
    ProxyReply reply;
    if (!SendString(request) || !ReadProxyReply(reply))
        return false;
    FHTTPTunnel = reply.code >= 200 && reply.code < 300;
    return FHTTPTunnel;
}

bool TTCPBlockSocket::TunnelNTLM(const QByteArray &connectLines)
{
    const QByteArray keepAlive = "Connection: Keep-Alive\r\nProxy-Connection: Keep-Alive\r\n";
    // NTLM versions 3, 2 and 1 are tried in turn, each on a new connection: message 1, the
    // challenge, then message 3.
    for (int version : {3, 2, 1}) {
        if (!ConnectToProxy())
            return false;
        FHTTPTunnel = false;
        // Preset to 500 so that a failure before any reply reads as a server error.
        fResultCode = 500;
        fResultString.clear();
        ProxyReply first;
        if (!SendString(connectLines + keepAlive + "Proxy-Authorization: NTLM " + FNTLM.GetMessage1(version, {}, {}) +
                        "\r\n\r\n") ||
            !ReadProxyReply(first))
            return false;
        fResultCode = first.code;
        fResultString = first.reason;
        // Without a challenge, the first reply alone decides: 2xx opens the tunnel, anything else
        // ends the attempt.
        if (first.ntlmChallenge.isEmpty()) {
            FHTTPTunnel = fResultCode >= 200 && fResultCode < 300;
            return FHTTPTunnel;
        }
        FNTLM.SetUserNameTarget(FHTTPTunnelUser);
        FNTLM.NTLMPassword = FHTTPTunnelPass;
        FNTLM.NTLMWorkstation = QHostInfo::localHostName();
        const QByteArray authenticate = FNTLM.GetMessage3(first.ntlmChallenge);
        // A version whose authenticate message cannot be built moves on to the next version.
        if (authenticate.isEmpty()) {
            CloseSocket();
            continue;
        }
        // A proxy that closes after its challenge gets the answer on a fresh connection.
        if (first.closeAfter && !ConnectToProxy())
            return false;
        fResultCode = 500;
        fResultString.clear();
        ProxyReply second;
        if (!SendString(connectLines + keepAlive + "Proxy-Authorization: NTLM " + authenticate + "\r\n\r\n") ||
            !ReadProxyReply(second))
            return false;
        fResultCode = second.code;
        fResultString = second.reason;
        if (fResultCode >= 200 && fResultCode < 300) {
            FHTTPTunnel = true;
            return true;
        }
        // Only a 407 on the second leg tries the next version; any other refusal stops at once.
        if (fResultCode != 407)
            return false;
        CloseSocket();
    }
    return false;
}

bool TTCPBlockSocket::OpenTunnel(const QString &host, const QString &port)
{
    FHTTPTunnel = false;
    m_lastProxyStatus.clear();
    const quint16 number = portNumber(port);
    QString target = host;
    // An IPv6 target is bracketed: host "::1" with port 25 gives "CONNECT [::1]:25 HTTP/1.0".
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
        target = QLatin1Char('[') + host + QLatin1Char(']');
    const QByteArray connectLines = "CONNECT " + target.toUtf8() + ':' + QByteArray::number(number) + " HTTP/1.0\r\n";
    // With port 0, an empty host, or a host containing CR or LF, no request is sent, since such a
    // line would break the request; the tunnel then counts as refused.
    if (number != 0 && !host.isEmpty() && !host.contains(QLatin1Char('\r')) && !host.contains(QLatin1Char('\n'))) {
        switch (Probe(connectLines)) {
        case ProxyScheme::Open:
            break;
        case ProxyScheme::Basic:
            TunnelBasic(connectLines);
            break;
        case ProxyScheme::NTLM:
            TunnelNTLM(connectLines);
            break;
        case ProxyScheme::Other:
        case ProxyScheme::None:
            break;
        }
    }
    FHTTPTunnelRemoteIP = host;
    FHTTPTunnelRemotePort = QString::number(number);
    if (!FHTTPTunnel) {
        // An error already set by the attempts is kept; otherwise TunnelError names the proxy's
        // last status line.
        if (m_lastError == 0)
            SetError(TunnelError, m_lastProxyStatus.isEmpty()
                                      ? QStringLiteral("proxy tunnel refused")
                                      : QStringLiteral("proxy tunnel refused: ") + m_lastProxyStatus);
        CloseSocket();
        return false;
    }
    // On success, errors left by failed attempts, such as an earlier NTLM version, are cleared.
    m_lastError = 0;
    m_lastErrorDesc.clear();
    return true;
}
