#pragma once

#include "transports/mime/EncodedMessage.h"
#include "transports/smtp/TCPBlockSocket.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// A blocking SMTP client: connect (optionally through an HTTP tunnel, with implicit TLS or
// STARTTLS), greet, authenticate with the first mechanism that works, and send messages.
class TSMTPSend
{
public:
    TSMTPSend();

    QString TargetHost;
    QString TargetPort = QStringLiteral("25");
    QString UserName;
    QString Password;
    QString OAuth2AccessToken;
    QString SystemName;
    bool FullSSL = false;
    bool AutoTLS = false;

    // The whole exchange, from connecting to the last reply, ends within DeadlineMs (an upload of
    // the message adds one second per kMinUploadBytesPerSecond); one reply holds at most
    // kMaxReplyBytes.
    int DeadlineMs = ExchangeLimits::DeadlineMs();
    static constexpr qint64 kMinUploadBytesPerSecond = 64 * 1024;
    static constexpr qsizetype kMaxReplyBytes = ExchangeLimits::kMaxReply;
    static constexpr int ReplyTooLongError = -5;

    // How long the answer to the end of a mail is awaited; the exchange's deadline is moved to
    // allow it.
    int EndOfMailReplyMs = ExchangeLimits::EndOfMailReplyMs();
    // How far the last MailData got with the end of its mail: from Unanswered on the mail may have
    // arrived, and only an answer tells whether it did.
    enum class TEndOfMail {
        NotReached, // nothing of the end went: the mail cannot have arrived
        HeldBack,   // beforeEnd refused: the end did not go, the connection was dropped
        Unanswered, // the end went (or may have), no answer came
        Answered    // ResultCode holds the answer
    };
    TEndOfMail EndOfMail = TEndOfMail::NotReached;

    void SetTimeout(int milliseconds) { Sock.Timeout = milliseconds; }
    int Timeout() const { return Sock.Timeout; }

    TTCPBlockSocket Sock;

    // Results of the login.
    QStringList ESMTPcap;
    bool AuthDone = false;
    // The last Login skipped a mechanism that would have sent the password or token unencrypted
    // to another machine.
    bool RefusedInClear = false;
    // Language text of that refusal.
    static constexpr int RefusedInClearText = 90401;
    static bool IsLoopbackHost(const QString &host);
    bool ESMTPSize = false;
    qint64 MaxSize = 0;

    // Last reply: its code and all its lines.
    int ResultCode = 0;
    QStringList FullResult;

    bool Login();
    bool Logout();
    bool MailFrom(const QString &address, qint64 size);
    bool MailTo(const QString &address);
    // Sends DATA and the message (CR LF separated lines), dot-stuffed, and its end mark;
    // `beforeEnd` runs just before the end mark goes (from then on the server may take the mail):
    // when it answers false the end does not go and the connection is dropped, which makes the
    // server discard the mail. EndOfMail says how far it got.
    bool MailData(const QByteArray &message, const std::function<bool()> &beforeEnd = {});
    // The same for a message whose attachments are encoded while it streams to the server; only
    // its text pieces are dot-stuffed, as base64 lines never begin with ".".
    bool MailData(const TEncodedMessage &message, const std::function<bool()> &beforeEnd = {});

    // Why the last step failed, for the log: the server's last reply line, or the connection's
    // error when no reply came. Authentication challenges are not repeated.
    QString FailureForLog() const;
    // Why the server refused, for the user: what was wrong with its certificate when the TLS
    // handshake refused it; else as FailureForLog() (the connection's error in the program's
    // language) when the last reply was a refusal (4xx, 5xx), none came or the handshake failed;
    // empty when the last reply accepted and the client gave up itself.
    QString FailureReason() const;
    // The certificate problems alone (language texts naming the host); empty when there were none.
    QString CertificateFailure() const;

private:
    // FailureForLog's words, the connection's error in the program's language when `forUser`.
    QString failure(bool forUser) const;
    bool Connect();
    // One reply, awaited `timeoutMs` (0: the socket's Timeout).
    int ReadResult(int timeoutMs = 0);
    bool Command(const QByteArray &line);
    bool StartTLS();
    bool Ehlo();
    bool AuthCramMD5();
    bool AuthNTLM();
    bool AuthXOAuth2();
    bool AuthPlain();
    bool AuthLogin();
    bool Authenticate(const QString &authCapability);
    void CancelExchange();
    QByteArray ReplyText() const;
};
