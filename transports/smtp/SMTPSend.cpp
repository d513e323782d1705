#include "transports/smtp/SMTPSend.h"

#include "transports/core/ConnectionFailureText.h"
#include "transports/smtp/CertificateProblems.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QMessageAuthenticationCode>

#include <cstring>

namespace {

bool isPositive(int code) { return code >= 200 && code < 300; }

// An address that would end or add a command line is never put on the wire.
bool isSafeForCommand(const QString &text)
{
    for (QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return false;
    return true;
}

} // namespace

TSMTPSend::TSMTPSend() : SystemName(QHostInfo::localHostName()) {}

bool TSMTPSend::Command(const QByteArray &line) { return Sock.SendString(line + "\r\n"); }

int TSMTPSend::ReadResult(int timeoutMs)
{
    ResultCode = 0;
    FullResult.clear();
    qsizetype replyBytes = 0;
    for (;;) {
        bool ok = false;
        const QByteArray line = Sock.RecvString(timeoutMs > 0 ? timeoutMs : Sock.Timeout, &ok);
        replyBytes += line.size() + 2;
        if (ok && replyBytes > kMaxReplyBytes) {
            Sock.SetReplyError(ReplyTooLongError,
                               QStringLiteral("a reply longer than %1 bytes came").arg(kMaxReplyBytes));
            ok = false;
        }
        if (!ok) {
            // The socket's error says why; a part of a reply is no answer. A server that broke
            // the bounds gets no further command (not even QUIT).
            FullResult.clear();
            const int error = Sock.LastError();
            if (error == ReplyTooLongError || error == TTCPBlockSocket::LineTooLongError ||
                error == TTCPBlockSocket::DeadlineError)
                Sock.CloseSocket();
            return ResultCode = 0;
        }
        FullResult.append(QString::fromUtf8(line));
        if (line.size() < 4 || line.at(3) != '-')
            break;
    }
    ResultCode = FullResult.first().left(3).toInt();
    return ResultCode;
}

QByteArray TSMTPSend::ReplyText() const
{
    return FullResult.isEmpty() ? QByteArray() : FullResult.first().mid(4).trimmed().toLatin1();
}

QString TSMTPSend::FailureForLog() const { return failure(false); }

QString TSMTPSend::FailureReason() const
{
    if (const QString certificate = CertificateFailure(); !certificate.isEmpty())
        return certificate;
    return FullResult.isEmpty() || ResultCode >= 400 || Sock.LastError() == TTCPBlockSocket::TlsHandshakeError
               ? failure(true)
               : QString();
}

QString TSMTPSend::failure(bool forUser) const
{
    const QString peer = TargetHost + QLatin1Char(':') + TargetPort + QStringLiteral(": ");
    // The server's last reply ("250 HELP") would hide that we ended the login ourselves.
    if (RefusedInClear && !AuthDone)
        return peer + QStringLiteral("login refused by the client: the connection is not encrypted and the server "
                                     "offers only mechanisms that send the password or token itself");
    // After "220 Ready to start TLS" the handshake, not the server, ended the exchange.
    if (FullResult.isEmpty() || Sock.LastError() == TTCPBlockSocket::TlsHandshakeError) {
        const QString socketError = forUser ? Sock.LastErrorForUser() : Sock.LastErrorDesc();
        if (!socketError.isEmpty())
            return peer + socketError;
        return peer +
               (forUser ? ConnectionFailureText::Text(ConnectionFailureText::kNoReply) : QStringLiteral("no reply"));
    }
    // A 334 reply carries a piece of the AUTH exchange.
    if (ResultCode == 334)
        return peer + QStringLiteral("334 (authentication challenge not shown)");
    return peer + FullResult.last().trimmed().left(200);
}

QString TSMTPSend::CertificateFailure() const
{
    return CertificateProblems::ForUser(Sock.PeerName(), Sock.CertificateErrors());
}

bool TSMTPSend::Connect()
{
    Sock.CloseSocket();
    if (!Sock.Connect(TargetHost, TargetPort))
        return false;
    return !FullSSL || Sock.SSLDoConnect();
}

bool TSMTPSend::Ehlo()
{
    if (!Command("EHLO " + SystemName.toUtf8()))
        return false;
    const int code = ReadResult();
    if (code < 250 || code > 259)
        return false;
    ESMTPcap.clear();
    for (qsizetype i = 1; i < FullResult.size(); ++i)
        ESMTPcap.append(FullResult.at(i).mid(4));
    return true;
}

bool TSMTPSend::StartTLS() { return Command("STARTTLS") && ReadResult() == 220 && Sock.SSLDoConnect(); }

void TSMTPSend::CancelExchange()
{
    if (ResultCode == 334 && Command("*"))
        ReadResult();
}

bool TSMTPSend::AuthCramMD5()
{
    if (!Command("AUTH CRAM-MD5") || ReadResult() != 334)
        return false;
    const auto challenge = QByteArray::fromBase64Encoding(ReplyText(), QByteArray::AbortOnBase64DecodingErrors);
    if (!challenge) {
        CancelExchange();
        return false;
    }
    const QByteArray digest =
        QMessageAuthenticationCode::hash(challenge.decoded, Password.toUtf8(), QCryptographicHash::Md5).toHex();
    return Command((UserName.toUtf8() + ' ' + digest).toBase64()) && ReadResult() == 235;
}

bool TSMTPSend::AuthNTLM()
{
    TNTLM ntlm;
    ntlm.SetUserNameTarget(UserName);
    ntlm.NTLMPassword = Password;
    ntlm.NTLMWorkstation = SystemName;
    if (!Command("AUTH NTLM " + ntlm.GetMessage1(3, {}, {})) || ReadResult() != 334)
        return false;
    const QByteArray authenticate = ntlm.GetMessage3(ReplyText());
    if (authenticate.isEmpty()) {
        CancelExchange();
        return false;
    }
    return Command(authenticate) && ReadResult() == 235;
}

bool TSMTPSend::AuthXOAuth2()
{
    const QString initial = QStringLiteral("user=") + UserName + QChar(1) + QStringLiteral("auth=Bearer ") +
                            OAuth2AccessToken + QChar(1) + QChar(1);
    if (!Command("AUTH XOAUTH2 " + initial.toLatin1().toBase64()))
        return false;
    const int code = ReadResult();
    if (code == 334) {
        // The server's error details come as a challenge; an empty answer ends the exchange.
        if (Command(QByteArray()))
            ReadResult();
        return false;
    }
    return code == 235;
}

bool TSMTPSend::AuthPlain()
{
    const QByteArray credentials = '\0' + UserName.toUtf8() + '\0' + Password.toUtf8();
    if (!Command("AUTH PLAIN " + credentials.toBase64()))
        return false;
    const int code = ReadResult();
    if (code == 334)
        CancelExchange();
    return code == 235;
}

bool TSMTPSend::AuthLogin()
{
    if (!Command("AUTH LOGIN") || ReadResult() != 334)
        return false;
    if (!Command(UserName.toUtf8().toBase64()) || ReadResult() != 334) {
        CancelExchange();
        return false;
    }
    if (!Command(Password.toUtf8().toBase64()))
        return false;
    const int code = ReadResult();
    if (code == 334)
        CancelExchange();
    return code == 235;
}

bool TSMTPSend::Authenticate(const QString &authCapability)
{
    const struct
    {
        const char *name;
        bool (TSMTPSend::*run)();
    } mechanisms[] = {
        {"CRAM-MD5", &TSMTPSend::AuthCramMD5}, {"NTLM", &TSMTPSend::AuthNTLM},   {"XOAUTH2", &TSMTPSend::AuthXOAuth2},
        {"PLAIN", &TSMTPSend::AuthPlain},      {"LOGIN", &TSMTPSend::AuthLogin},
    };
    // PLAIN, LOGIN and XOAUTH2 send the password or token itself: never unencrypted to another
    // machine. CRAM-MD5 and NTLM prove it without sending it. Through a proxy the target's
    // loopback is the proxy's, and the link to the proxy is plain TCP.
    const bool inClear = !Sock.IsEncrypted() && !(IsLoopbackHost(TargetHost) && Sock.IsDirectLoopback());
    for (const auto &mechanism : mechanisms) {
        if (!authCapability.contains(QLatin1String(mechanism.name)))
            continue;
        const QLatin1String name(mechanism.name);
        if (inClear &&
            (name == QLatin1String("PLAIN") || name == QLatin1String("LOGIN") || name == QLatin1String("XOAUTH2"))) {
            RefusedInClear = true;
            continue;
        }
        if ((this->*mechanism.run)()) {
            AuthDone = true;
            return true;
        }
        if (ResultCode == 0)
            return false; // the connection is gone
    }
    return false;
}

bool TSMTPSend::IsLoopbackHost(const QString &host)
{
    return QHostAddress(host).isLoopback() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

bool TSMTPSend::Login()
{
    ESMTPcap.clear();
    AuthDone = false;
    RefusedInClear = false;
    ESMTPSize = false;
    MaxSize = 0;

    Sock.Deadline.setRemainingTime(DeadlineMs);
    if (!Connect())
        return false;
    if (ReadResult() != 220)
        return false;
    if (!Ehlo()) {
        if (ResultCode == 0 || !Command("HELO " + SystemName.toUtf8()))
            return false;
        const int code = ReadResult();
        return code >= 250 && code <= 259;
    }

    bool result = true;
    if (!FullSSL && AutoTLS && ESMTPcap.contains(QStringLiteral("STARTTLS"), Qt::CaseInsensitive)) {
        if (!StartTLS() || !Ehlo())
            return false;
    }

    if (!UserName.isEmpty() || !Password.isEmpty()) {
        QString authCapability;
        for (const QString &cap : std::as_const(ESMTPcap))
            if (cap.toUpper().startsWith(QLatin1String("AUTH "))) {
                authCapability = cap.toUpper();
                break;
            }
        if (authCapability.isEmpty())
            for (const QString &cap : std::as_const(ESMTPcap))
                if (cap.toUpper().startsWith(QLatin1String("AUTH="))) {
                    authCapability = cap.toUpper();
                    break;
                }
        if (!authCapability.isEmpty())
            result = Authenticate(authCapability);
    }

    for (const QString &cap : std::as_const(ESMTPcap))
        if (cap.toUpper().startsWith(QLatin1String("SIZE"))) {
            ESMTPSize = true;
            MaxSize = cap.mid(5).trimmed().toLongLong();
            break;
        }
    return result;
}

bool TSMTPSend::Logout()
{
    const bool ok = Command("QUIT") && ReadResult() == 221;
    Sock.CloseSocket();
    return ok;
}

bool TSMTPSend::MailFrom(const QString &address, qint64 size)
{
    if (!isSafeForCommand(address))
        return false;
    QByteArray line = "MAIL FROM:<" + address.toUtf8() + '>';
    if (ESMTPSize && size > 0)
        line += " SIZE=" + QByteArray::number(size);
    return Command(line) && isPositive(ReadResult());
}

bool TSMTPSend::MailTo(const QString &address)
{
    if (!isSafeForCommand(address))
        return false;
    return Command("RCPT TO:<" + address.toUtf8() + '>') && isPositive(ReadResult());
}

bool TSMTPSend::MailData(const QByteArray &message, const std::function<bool()> &beforeEnd)
{
    TEncodedMessage encoded;
    encoded.AppendText(message);
    return MailData(encoded, beforeEnd);
}

bool TSMTPSend::MailData(const TEncodedMessage &message, const std::function<bool()> &beforeEnd)
{
    EndOfMail = TEndOfMail::NotReached;
    if (!Command("DATA") || ReadResult() != 354)
        return false;
    // A large message may take longer to upload than the rest of the exchange: slow honest links
    // get time for it, a server that stops reading does not get more.
    if (!Sock.Deadline.isForever())
        Sock.Deadline += message.Size() / kMinUploadBytesPerSecond * 1000;
    char lastTwo[2] = {0, 0}; // the last two bytes of the message sent so far
    bool empty = true;
    QByteArray stuffed; // reused for the text pieces
    const bool sent = message.WriteTo([&](const char *data, qsizetype size, bool base64) {
        if (size <= 0)
            return true;
        const bool atLineStart = empty || lastTwo[1] == '\n';
        empty = false;
        lastTwo[0] = size > 1 ? data[size - 2] : lastTwo[1];
        lastTwo[1] = data[size - 1];
        if (base64)
            return Sock.SendBuffer(data, size);
        // A line that begins with "." gets a second one in front.
        stuffed.resize(0);
        stuffed.reserve(size + size / 64 + 8);
        if (atLineStart && data[0] == '.')
            stuffed.append('.');
        const char *end = data + size;
        for (const char *start = data;;) {
            const char *dot = static_cast<const char *>(std::memchr(start, '\n', size_t(end - start)));
            if (!dot || dot + 1 == end) {
                stuffed.append(start, end - start);
                break;
            }
            stuffed.append(start, dot + 1 - start);
            if (dot[1] == '.')
                stuffed.append('.');
            start = dot + 1;
        }
        return Sock.SendBuffer(stuffed.constData(), stuffed.size());
    });
    if (!sent)
        return false;
    QByteArray end;
    if (!empty && !(lastTwo[0] == '\r' && lastTwo[1] == '\n'))
        end = "\r\n";
    end += ".\r\n";
    if (beforeEnd && !beforeEnd()) {
        // Without its end the server never takes the mail; no further command may follow the data.
        EndOfMail = TEndOfMail::HeldBack;
        Sock.CloseSocket();
        return false;
    }
    // From the first byte of the end on, the server may take the mail. It has its own time for
    // the answer, longer than any other step's.
    EndOfMail = TEndOfMail::Unanswered;
    if (!Sock.Deadline.isForever() && Sock.Deadline.remainingTime() < EndOfMailReplyMs)
        Sock.Deadline.setRemainingTime(EndOfMailReplyMs);
    if (!Sock.SendString(end) || ReadResult(EndOfMailReplyMs) == 0) {
        // A QUIT would wait once more for a server that did not answer.
        Sock.CloseSocket();
        return false;
    }
    EndOfMail = TEndOfMail::Answered;
    return isPositive(ResultCode);
}
