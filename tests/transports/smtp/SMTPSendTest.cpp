/*
 * Tests the SMTP sending client against a scripted peer that journals each command and stores
 * delivered messages. The areas covered are mechanism order and fallback, refusing password
 * mechanisms in clear to another machine, HELO fallback, implicit TLS versus STARTTLS, host name
 * checks, SIZE, dot lines, recipient refusal, line breaks in addresses, the helper functions, and
 * failure texts without credentials. Table-driven tests call SetUp and TearDown themselves so each
 * case gets a fresh peer; startAndAim starts it and points the client at its port. authLines
 * reduces a journal to the outcome of each AUTH attempt.
 */
#include "transports/smtp/SMTPSend.h"
#include "tests/common/LogCapture.h"
#include "tests/common/SmtpPeerFixture.h"
#include "transports/mime/MailAddress.h"
#include "transports/smtp/SmtpHelpers.h"

#include <QFile>
#include <QJsonArray>

namespace {

// Keeps only lines ending in " ok" or " fail", such as "AUTH PLAIN ok", so a case compares only
// its sequence of attempts. Any other AUTH line is dropped.
QStringList authLines(const QStringList &journal)
{
    QStringList lines;
    for (const QString &line : journal)
        if (line.startsWith("AUTH ") && (line.endsWith(" ok") || line.endsWith(" fail")))
            lines << line;
    return lines;
}

} // namespace

class SMTPSendTest : public SmtpPeerFixture
{
protected:
    // TargetPort is left unset here; startAndAim fills it once the peer has a port.
    void SetUp() override
    {
        SmtpPeerFixture::SetUp();
        client.TargetHost = "127.0.0.1";
        client.SetTimeout(15000);
    }

    void startAndAim(const QStringList &options)
    {
        startPeer(options);
        client.TargetPort = QString::number(port());
    }

    TSMTPSend client;
};

TEST_F(SMTPSendTest, MechanismsInFixedOrderWithFallback)
{
    // The client's own order decides, not the peer's list. With LOGIN,PLAIN,XOAUTH2 listed,
    // XOAUTH2 is tried first, then PLAIN, then LOGIN. Credentials with only GSSAPI offered fail
    // with no attempt; no AUTH listed, or no credentials, logs in with no attempt.
    const QString all = "CRAM-MD5,NTLM,XOAUTH2,PLAIN,LOGIN";
    const struct
    {
        const char *name;
        QStringList peer;
        QString user, password, token;
        bool loggedIn;
        QStringList attempts;
    } cases[] = {
        {"CRAM-MD5 comes first",
         {"--mechanisms", all, "--user", "u", "--password", "pw"},
         "u",
         "pw",
         "",
         true,
         {"AUTH CRAM-MD5 ok"}},
        {"NTLMv2 with domain",
         {"--mechanisms", "NTLM,PLAIN", "--user", "Domain\\User", "--password", "pw"},
         "Domain\\User",
         "pw",
         "",
         true,
         {"AUTH NTLM ok"}},
        {"NTLM2 session",
         {"--mechanisms", "NTLM", "--ntlm-ess", "--user", "User", "--password", "pw"},
         "User",
         "pw",
         "",
         true,
         {"AUTH NTLM ok"}},
        {"XOAUTH2 before PLAIN and LOGIN",
         {"--mechanisms", "LOGIN,PLAIN,XOAUTH2", "--user", "u", "--password", "pw", "--token", "tok"},
         "u",
         "",
         "tok",
         true,
         {"AUTH XOAUTH2 ok"}},
        {"wrong token falls back to PLAIN",
         {"--mechanisms", "LOGIN,PLAIN,XOAUTH2", "--user", "u", "--password", "pw", "--token", "tok"},
         "u",
         "pw",
         "bad",
         true,
         {"AUTH XOAUTH2 fail", "AUTH PLAIN ok"}},
        {"then LOGIN, and the login fails when none works",
         {"--mechanisms", "LOGIN,PLAIN,XOAUTH2", "--user", "u", "--password", "pw", "--token", "tok"},
         "u",
         "wrong",
         "bad",
         false,
         {"AUTH XOAUTH2 fail", "AUTH PLAIN fail", "AUTH LOGIN fail"}},
        {"only GSSAPI offered",
         {"--mechanisms", "GSSAPI", "--user", "u", "--password", "pw"},
         "u",
         "pw",
         "",
         false,
         {}},
        {"no AUTH listed", {"--user", "u", "--password", "pw"}, "u", "pw", "", true, {}},
        {"no credentials, AUTH offered",
         {"--mechanisms", all, "--user", "u", "--password", "pw"},
         "",
         "",
         "",
         true,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case re-runs SetUp for a fresh peer, and TearDown at the end of the loop body stops
        // it.
        SetUp();
        startAndAim(c.peer);
        client.UserName = c.user;
        client.Password = c.password;
        client.OAuth2AccessToken = c.token;
        EXPECT_EQ(client.Login(), c.loggedIn);
        // AuthDone is true only when a login succeeded through a mechanism; a login that skipped
        // AUTH leaves it false.
        EXPECT_EQ(client.AuthDone, c.loggedIn && !c.attempts.isEmpty());
        client.Logout();
        EXPECT_EQ(authLines(journal()), c.attempts) << journal().join(" | ").toStdString();
        TearDown();
    }
}

TEST_F(SMTPSendTest, NoPasswordOrTokenGoesUnencryptedToAnotherMachine)
{
    // An address of this machine other than the loopback makes the client treat the host as
    // another machine.
    const QString address = qvtest::nonLoopbackAddress();
    if (address.isEmpty())
        GTEST_SKIP() << "no address other than the loopback";
    const struct
    {
        const char *name;
        QString host;
        QString mechanisms;
        bool loggedIn;
        bool refused;
        QStringList attempts;
    } cases[] = {
        {"password mechanisms to another machine", address, "LOGIN,PLAIN,XOAUTH2", false, true, {}},
        {"CRAM-MD5 proves the password without sending it",
         address,
         "CRAM-MD5,PLAIN",
         true,
         false,
         {"AUTH CRAM-MD5 ok"}},
        {"the loopback host may have PLAIN", "127.0.0.1", "PLAIN", true, false, {"AUTH PLAIN ok"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The peer gets no --tls option, though the client has AutoTLS set.
        startAndAim(
            {"--host", c.host, "--mechanisms", c.mechanisms, "--user", "u", "--password", "pw", "--token", "tok"});
        client.TargetHost = c.host;
        client.AutoTLS = true;
        client.UserName = "u";
        client.Password = "pw";
        client.OAuth2AccessToken = "tok";
        EXPECT_EQ(client.Login(), c.loggedIn);
        EXPECT_EQ(client.RefusedInClear, c.refused);
        client.Logout();
        EXPECT_EQ(authLines(journal()), c.attempts) << journal().join(" | ").toStdString();
        // In a refused case no AUTH command of any kind may appear, not only no outcome line.
        if (c.refused) {
            for (const QString &line : journal())
                EXPECT_FALSE(line.startsWith("AUTH")) << line.toStdString();
        }
        TearDown();
    }
}

TEST_F(SMTPSendTest, HeloWhenEhloIsRefused)
{
    startAndAim({"--refuse-ehlo", "--mechanisms", "PLAIN", "--user", "u", "--password", "pw"});
    client.UserName = "u";
    client.Password = "pw";
    EXPECT_TRUE(client.Login());
    // HELO lists no extensions, so no AUTH runs and AuthDone stays false despite the credentials.
    EXPECT_FALSE(client.AuthDone);
    EXPECT_TRUE(client.Logout());
    EXPECT_EQ(journal(), QStringList({"EHLO", "HELO", "QUIT"}));
}

TEST_F(SMTPSendTest, ImplicitTlsAgainstStartTls)
{
    // fullSSL means TLS from the first byte, which fails at the handshake against a STARTTLS
    // server. Without trusting the test CA both modes fail, the STARTTLS one only after STARTTLS
    // was sent.
    const struct
    {
        const char *name;
        const char *serverTls;
        bool fullSSL, autoTLS, trustCa;
        bool loggedIn;
        bool startTlsSent;
    } cases[] = {
        {"implicit TLS server, FullSSL", "implicit", true, false, true, true, false},
        {"STARTTLS server, FullSSL fails at the handshake", "starttls", true, true, true, false, false},
        {"STARTTLS server, AutoTLS upgrades", "starttls", false, true, true, true, true},
        {"STARTTLS server, neither stays plain", "starttls", false, false, true, true, false},
        {"untrusted CA fails", "implicit", true, false, false, false, false},
        {"untrusted CA fails after STARTTLS", "starttls", false, true, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        startAndAim({"--tls", c.serverTls});
        if (c.trustCa)
            trustTestCa();
        client.FullSSL = c.fullSSL;
        client.AutoTLS = c.autoTLS;
        EXPECT_EQ(client.Login(), c.loggedIn);
        if (c.loggedIn) {
            // A successful login is encrypted exactly when FullSSL or AutoTLS was set.
            EXPECT_EQ(client.Sock.IsEncrypted(), c.fullSSL || c.autoTLS);
        }
        client.Logout();
        EXPECT_EQ(journal().contains("STARTTLS"), c.startTlsSent);
        TearDown();
    }
}

TEST_F(SMTPSendTest, HostNameIsVerified)
{
    m_certFolder = m_sandbox->path("othercerts");
    QDir().mkpath(m_certFolder);
    ASSERT_TRUE(qvtest::makeTestCertificates(m_certFolder, {"mail.example.test"}));
    startAndAim({"--tls", "implicit"});
    trustTestCa();
    client.FullSSL = true;
    EXPECT_FALSE(client.Login());
}

TEST_F(SMTPSendTest, SizeOnlyWhenListed)
{
    const QByteArray message = "Subject: s\r\n\r\nbody\r\n";
    // Limit 0 means the peer lists no SIZE: ESMTPSize is false and MAIL FROM carries no SIZE
    // parameter. With 100000 the parameter is the message length, 20 bytes here. The display name
    // "Sender" is dropped from MAIL FROM.
    for (int limit : {0, 100000}) {
        SCOPED_TRACE(limit);
        SetUp();
        startAndAim({"--size", QString::number(limit)});
        ASSERT_TRUE(client.Login());
        EXPECT_EQ(client.ESMTPSize, limit > 0);
        EXPECT_EQ(client.MaxSize, limit);
        EXPECT_TRUE(SmtpSendEnvelope(client, "Sender <s@example.test>", "r@example.test", message));
        client.Logout();
        const QString mailFrom = limit > 0 ? QString("MAIL FROM:<s@example.test> SIZE=%1").arg(message.size())
                                           : QString("MAIL FROM:<s@example.test>");
        EXPECT_TRUE(journal().contains(mailFrom)) << journal().join(" | ").toStdString();
        TearDown();
    }
}

TEST_F(SMTPSendTest, MessageOverTheSizeLimitIsRefused)
{
    startAndAim({"--size", "100"});
    ASSERT_TRUE(client.Login());
    // 200 bytes plus CRLF, 202 in all, against a limit of 100: the send fails and nothing is
    // delivered.
    EXPECT_FALSE(SmtpSendEnvelope(client, "s@example.test", "r@example.test", QByteArray(200, 'x') + "\r\n"));
    client.Logout();
    EXPECT_TRUE(deliveredMessages().isEmpty());
}

TEST_F(SMTPSendTest, DotLinesArriveUnchanged)
{
    startAndAim({});
    ASSERT_TRUE(client.Login());
    // A leading dot, a doubled dot, a lone "." line and a final "." without a line end must all
    // arrive as sent. The stored copy gains only a closing CRLF.
    const QByteArray message = ".first\r\nSubject: dots\r\n\r\n.x\r\n..two\r\n.\r\nend\r\n.";
    EXPECT_TRUE(SmtpSendEnvelope(client, "s@example.test", "r@example.test", message));
    client.Logout();
    ASSERT_EQ(deliveredMessages().size(), 1);
    EXPECT_EQ(qvtest::readFile(deliveredMessages().first()), message + "\r\n");
}

TEST_F(SMTPSendTest, RecipientsUntilTheFirstRefusalThenQuit)
{
    startAndAim({"--refuse-rcpt", "bad@example.test"});
    ASSERT_TRUE(client.Login());
    EXPECT_FALSE(SmtpSendEnvelope(client, "s@example.test", "a@example.test, bad@example.test, c@example.test",
                                  "Subject: x\r\n\r\nx\r\n"));
    EXPECT_TRUE(client.Logout());
    EXPECT_EQ(journal().mid(1), QStringList({"MAIL FROM:<s@example.test>", "RCPT TO:<a@example.test>",
                                             "RCPT TO:<bad@example.test>", "QUIT"}));
    EXPECT_TRUE(deliveredMessages().isEmpty());
}

TEST_F(SMTPSendTest, LineBreaksInAddressesNeverReachTheServer)
{
    startAndAim({});
    ASSERT_TRUE(client.Login());
    // An address holding CRLF or a NUL is refused before anything is sent, so the journal holds
    // only EHLO and QUIT.
    EXPECT_FALSE(client.MailFrom("s@example.test>\r\nRSET", 0));
    EXPECT_FALSE(client.MailTo(QString("r@example.test") + QChar(0)));
    EXPECT_TRUE(client.Logout());
    EXPECT_EQ(journal(), QStringList({"EHLO", "QUIT"}));
}

TEST_F(SMTPSendTest, HelpersUseImplicitTlsAndQuotedLocalParts)
{
    startPeer({"--tls", "implicit", "--mechanisms", "PLAIN", "--user", "u", "--password", "pw", "--refuse-rcpt",
               "bad@example.test"});
    trustTestCa();
    // The helpers take the server as host:port.
    const QString server = "127.0.0.1:" + QString::number(port());
    EXPECT_TRUE(SmtpLoginCheck(server, "u", "pw", ""));
    EXPECT_FALSE(SmtpLoginCheck(server, "u", "wrong", ""));
    // A quoted local part with spaces and ';', and a quoted display name with a comma, must each
    // stay one recipient.
    EXPECT_TRUE(SmtpSendMessage("Fax <fax@example.test>", "\"030 1;040 2\"@srv.test, \"Smith, J\" <j@example.test>",
                                server, {"Subject: order", "", "body"}, "u", "pw", ""));
    EXPECT_FALSE(SmtpSendMessage("fax@example.test", "bad@example.test", server, {"x"}, "u", "pw", ""));
    const QStringList log = journal();
    EXPECT_TRUE(log.contains("RCPT TO:<\"030 1;040 2\"@srv.test>")) << log.join(" | ").toStdString();
    EXPECT_TRUE(log.contains("RCPT TO:<j@example.test>"));
    EXPECT_EQ(log.count("QUIT"), 3);
    ASSERT_EQ(deliveredMessages().size(), 1);
    // The delivered message came over TLS, since the peer only speaks implicit TLS.
    EXPECT_TRUE(envelope(0)["tls"].toBool());
}

TEST_F(SMTPSendTest, FailuresNameTheLastReplyButNoCredentials)
{
    const QString secret = "s3cret-Pw";
    // The password must appear in no form: plain, in base64, or inside a base64 PLAIN response of
    // NUL, user, NUL, password.
    const QStringList hidden = {secret, secret.toUtf8().toBase64(),
                                (QByteArray("\0u\0", 3) + secret.toUtf8()).toBase64()};
    const struct
    {
        const char *name;
        QStringList peer;
        bool refusedRecipient;
        QString expected;
    } cases[] = {
        {"LOGIN refused", {"--mechanisms", "LOGIN", "--user", "u", "--password", "other"}, false, ": 535"},
        {"PLAIN refused", {"--mechanisms", "PLAIN", "--user", "u", "--password", "other"}, false, ": 535"},
        {"CRAM-MD5 refused", {"--mechanisms", "CRAM-MD5", "--user", "u", "--password", "other"}, false, ": 535"},
        {"recipient refused", {"--refuse-rcpt", "bad@example.test"}, true, ": 550 5.1.1 Recipient refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        startAndAim(c.peer);
        client.UserName = "u";
        client.Password = secret;
        if (c.refusedRecipient) {
            ASSERT_TRUE(client.Login());
            EXPECT_FALSE(SmtpSendEnvelope(client, "s@example.test", "bad@example.test", "Subject: x\r\n\r\nx\r\n"));
        } else {
            EXPECT_FALSE(client.Login());
        }
        const QString failure = client.FailureForLog();
        EXPECT_TRUE(failure.startsWith("127.0.0.1:" + client.TargetPort + c.expected)) << failure.toStdString();
        for (const QString &h : hidden)
            EXPECT_FALSE(failure.contains(h)) << failure.toStdString();
        client.Logout();
        TearDown();
    }

    // Nothing listens (port 1 is never served here): the connection's own error is named.
    client.TargetPort = "1";
    EXPECT_FALSE(client.Login());
    // A refused connection must give its own error text rather than the generic "no reply" ending.
    EXPECT_FALSE(client.FailureForLog().endsWith("no reply")) << client.FailureForLog().toStdString();
}

TEST_F(SMTPSendTest, HelpersLogWhyTheyFailed)
{
    startPeer({"--tls", "implicit", "--mechanisms", "PLAIN", "--user", "u", "--password", "pw"});
    trustTestCa();
    const QString server = "127.0.0.1:" + QString::number(port());
    // Captures the qv.transports category: exactly one message is expected for the failed check
    // and none for the good one.
    qvtest::LogCapture log("qv.transports");
    EXPECT_FALSE(SmtpLoginCheck(server, "u", "wrong-pw", ""));
    ASSERT_EQ(log.Messages().size(), 1) << log.Joined().toStdString();
    EXPECT_TRUE(log.Joined().contains("SMTP login failed: " + server + ": 535")) << log.Joined().toStdString();
    EXPECT_FALSE(log.Joined().contains("wrong-pw"));
    // 11 bytes: NUL, 'u', NUL and the 8 characters of wrong-pw, the PLAIN response in base64.
    EXPECT_FALSE(log.Joined().contains(QByteArray("\0u\0wrong-pw", 11).toBase64()));
    log.Clear();
    EXPECT_TRUE(SmtpLoginCheck(server, "u", "pw", ""));
    EXPECT_TRUE(log.Messages().isEmpty()) << log.Joined().toStdString();
}

// SplitRecipients splits on commas outside quotes and keeps empty items; an empty string gives
// none. SmtpAddressOf takes the trimmed part in angle brackets, or the whole trimmed item, so " "
// gives an empty address.
TEST(MailAddress, SplittingAndAddresses)
{
    const struct
    {
        const char *recipients;
        QStringList addresses;
    } cases[] = {
        {"a@x.test", {"a@x.test"}},
        {"\"Smith, John\" <john@x.test>", {"john@x.test"}},
        {"a@x.test, ,b@x.test", {"a@x.test", "", "b@x.test"}},
        {",a@x.test", {"", "a@x.test"}},
        {"\"030 1;040 2\"@srv", {"\"030 1;040 2\"@srv"}},
        {"Name <  a@x.test > , b@x.test", {"a@x.test", "b@x.test"}},
        {"", {}},
    };
    for (const auto &c : cases) {
        QStringList addresses;
        for (const QString &item : SplitRecipients(c.recipients))
            addresses << SmtpAddressOf(item);
        EXPECT_EQ(addresses, c.addresses) << c.recipients;
    }
}
