// Plays an SMTP server whose whole side of the exchange is the input: the client greets, reads
// the EHLO capabilities, logs in with the mechanism they offer (the challenges of CRAM-MD5 and
// NTLM are the server's too) and sends one mail. The server is a loopback peer that writes the
// input and ends its stream, so every read ends at once.
#include "LoopbackPeer.h"
#include "transports/smtp/SMTPSend.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TLoopbackPeer peer;
    const QByteArray transcript(reinterpret_cast<const char *>(data), qsizetype(size));
    peer.SetAnswers({transcript});

    TSMTPSend smtp;
    smtp.TargetHost = QStringLiteral("127.0.0.1");
    smtp.TargetPort = QString::number(peer.Port());
    smtp.SystemName = QStringLiteral("fuzz.example.test");
    smtp.UserName = QStringLiteral("user");
    smtp.Password = QStringLiteral("secret");
    smtp.DeadlineMs = 10000;
    smtp.SetTimeout(10000);
    if (smtp.Login() && smtp.MailFrom(QStringLiteral("from@example.test"), 100) &&
        smtp.MailTo(QStringLiteral("to@example.test")))
        smtp.MailData(QByteArray("Subject: fuzz\r\n\r\n.line\r\nend\r\n"));
    smtp.Logout();
    smtp.FailureForLog();
    smtp.FailureReason();
    return 0;
}
