/*
 * Drives TSMTPTransport against a scripted local SMTP peer and checks what each sign-in or send
 * returns, the error text it builds from language texts, what the peer recorded in its journal,
 * the delivered messages parsed into JSON, and the log lines under qv.transports. The fixture
 * writes one baseline of settings, and each test changes only what its case needs. Table-driven
 * tests call SetUp and TearDown themselves for each row, so every row gets fresh settings and a
 * new peer while sharing the one transport object. The last two tests call TSmtpLoginFailure
 * directly, with no peer.
 */
#include "transports/smtp/SMTPTransport.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "documents/capture/SendRecord.h"
#include "tests/common/LogCapture.h"
#include "tests/common/ResponsivenessProbe.h"
#include "tests/common/SmtpPeerFixture.h"
#include "transports/core/ConnectionFailureText.h"
#include "transports/core/MailSendOutcome.h"
#include "transports/core/TransportTexts.h"
#include "transports/mime/MailAddress.h"
#include "transports/smtp/CertificateProblems.h"
#include "transports/smtp/SMTPConnector.h"
#include "transports/smtp/SMTPSend.h"
#include "transports/smtp/SmtpLoginFailure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>

// Fixture whose baseline is a loopback server, login u with password pw, authentication on, SSL
// off and proxy off; a test must call startServer before connecting so the port setting points at
// a running peer.
class SMTPTransportTest : public SmtpPeerFixture
{
protected:
    void SetUp() override
    {
        // The base fixture's preparation runs before any setting is written here.
        SmtpPeerFixture::SetUp();
        // Every expected message is read from the English texts, so they must be loaded; an ASSERT
        // failing inside SetUp stops the test.
        ASSERT_TRUE(LoadLanguage("English", qvtest::sourcePath("data/Languages")));
        SetSMTPHost("127.0.0.1");
        // The sender is in "Name <address>" form: the From header must keep it whole, and the
        // owner address must reduce it to the bare address.
        SetSMTPSenderEmail("Fax Sender <sender@example.test>");
        SetSMTPLogin("u");
        SetSMTPPassword("pw");
        SetSMTPAuthenticationEnabled(true);
        SetSMTPSSLEnabled(false);
        SetProxyEnabled(false);
        SetProxyHost("");
    }

    // The peer's port is only known once it runs, so the SMTP port setting is written after
    // startPeer.
    void startServer(const QStringList &options)
    {
        startPeer(options);
        SetSMTPPort(QString::number(port()));
    }

    // The body mixes non-ASCII letters, a line that starts with a dot (which SMTP's DATA
    // transparency rule makes the sender double) and a final run of 120 'L' characters, longer
    // than the 76-character line limit the end-to-end test checks, so the encoder has to wrap it.
    TMailObject faxMail(const QString &recipients)
    {
        TMailObject mail;
        mail.Subject = "Fax to Müller";
        mail.Recipients = recipients;
        mail.BodyText =
            "<Faxtext>Hello</Faxtext>\r\n<Faxnummer>030 1</Faxnummer>\r\n.x\r\n<Recipients>Müller, 030 1, , "
            "Straße GmbH</Recipients>\r\n" +
            QString(120, 'L');
        return mail;
    }

    // Each case-insensitive match of the replaced word becomes "SMTP", so expected texts match how
    // the transport words them; the checks before the login table confirm this for text 198.
    static QString smtpText(int number)
    {
        QString text = GetLanguageText(number);
        return text.replace("Gmail", "SMTP", Qt::CaseInsensitive);
    }
    // The lead line of a failed sign-in that names the server.
    static QString leadAt(int number) { return FormatText(GetLanguageText(number), {QStringLiteral("127.0.0.1")}); }

    // A fixture member, so every row of a table test reuses the same transport; a row therefore
    // also shows that the transport works again after DestroyConnect.
    TSMTPTransport transport;
};

// Each row sets host, login, password and authentication, then checks the connect result, the
// message, the AUTH attempts the peer journalled and whether a session reached QUIT.
TEST_F(SMTPTransportTest, ConnectIsALoginTest)
{
    const struct
    {
        const char *name;
        QString host, login, password;
        bool authEnabled;
        bool connected;
        // True where the journal shows QUIT, i.e. a session was opened and closed; rows that fail
        // on their settings leave no QUIT.
        bool reachesServer;
        // The peer's AUTH outcome lines in order; for a wrong password, PLAIN fails first and
        // LOGIN is tried next.
        QStringList auth;
        int text;           // of the failure
        const char *reason; // the server's refusal on the line below, after "host:port: "
    } cases[] = {
        {"valid login", "127.0.0.1", "u", "pw", true, true, true, {"AUTH PLAIN ok"}, 0, nullptr},
        {"wrong password",
         "127.0.0.1",
         "u",
         "bad",
         true,
         false,
         true,
         {"AUTH PLAIN fail", "AUTH LOGIN fail"},
         TSmtpLoginFailure::kSignInRefused,
         "535 "},
        // says no server is set and where to enter one
        {"no host", "", "u", "pw", true, false, false, {}, TSmtpLoginFailure::kNoServer, nullptr},
        // says what is missing, not that the server could not be reached
        {"authentication on without password",
         "127.0.0.1",
         "u",
         "",
         true,
         false,
         false,
         {},
         TSMTPConnector::CredentialsMissingText,
         nullptr},
        {"authentication on without login",
         "127.0.0.1",
         "",
         "pw",
         true,
         false,
         false,
         {},
         TSMTPConnector::CredentialsMissingText,
         nullptr},
        {"authentication off sends no AUTH", "127.0.0.1", "u", "bad", false, true, true, {}, 0, nullptr},
    };
    ASSERT_FALSE(smtpText(198).contains("Gmail", Qt::CaseInsensitive));
    ASSERT_TRUE(smtpText(198).contains("SMTP"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The peer offers PLAIN and LOGIN and accepts only u with pw, so the "bad" password is
        // refused by both.
        startServer({"--mechanisms", "PLAIN,LOGIN", "--user", "u", "--password", "pw"});
        SetSMTPHost(c.host);
        SetSMTPLogin(c.login);
        SetSMTPPassword(c.password);
        SetSMTPAuthenticationEnabled(c.authEnabled);
        TErrorObject error;
        EXPECT_EQ(transport.CreateConnect(error), c.connected);
        EXPECT_EQ(transport.Connector()->IsConnectionOpen(), c.connected);
        const QString reason = c.reason ? QStringLiteral("\n127.0.0.1:%1: %2").arg(port()).arg(c.reason) : QString();
        // a refused sign-in says so, with the server's words, and sends the person to the password
        const bool signIn = c.text == TSmtpLoginFailure::kSignInRefused;
        // Only the refused sign-in has a lead formatted with the host; the other failures use the
        // unformatted text.
        const QString lead = signIn ? leadAt(c.text) : smtpText(c.text);
        // For rows with text 0, startsWith(QString()) always holds, so the exact comparison below
        // is what checks that these rows leave no message.
        EXPECT_TRUE(error.FErrorMessage.startsWith(c.text == 0 ? QString() : lead + reason))
            << error.FErrorMessage.toStdString();
        if (signIn) {
            EXPECT_TRUE(error.FErrorMessage.endsWith(GetLanguageText(TSmtpLoginFailure::kCheckPassword)));
        }
        // Where the server gave a reason, the rest of its reply can vary, so only the prefix and
        // suffix are checked; other rows must match exactly.
        if (!c.reason) {
            EXPECT_EQ(error.FErrorMessage, c.text == 0 ? QString() : smtpText(c.text));
        }
        // Only lines ending " ok" or " fail" are kept, which are the peer's AUTH outcomes.
        QStringList auth;
        for (const QString &line : journal())
            if (line.endsWith(" ok") || line.endsWith(" fail"))
                auth << line;
        EXPECT_EQ(auth, c.auth);
        EXPECT_EQ(journal().contains("QUIT"), c.reachesServer);
        // Closing here keeps the next row from starting with an open connection, which the next
        // check confirms.
        transport.DestroyConnect();
        EXPECT_FALSE(transport.Connector()->IsConnectionOpen());
        TearDown();
    }
}

// Authentication is on and SSL off, against an address other than the loopback.
TEST_F(SMTPTransportTest, ASignInWithoutTlsToAnotherMachineFailsNamingTls)
{
    const QString address = qvtest::nonLoopbackAddress();
    // On a machine whose only address is the loopback, this case cannot be built.
    if (address.isEmpty())
        GTEST_SKIP() << "no address other than the loopback";
    startServer({"--host", address, "--mechanisms", "PLAIN,LOGIN", "--user", "u", "--password", "pw"});
    SetSMTPHost(address);
    TErrorObject error;
    // Both the connect and the send must fail with the same in-clear text, and that text must name
    // TLS.
    EXPECT_FALSE(transport.CreateConnect(error));
    EXPECT_EQ(error.FErrorMessage, GetLanguageText(TSMTPSend::RefusedInClearText));
    EXPECT_TRUE(error.FErrorMessage.contains("TLS"));
    QString messageId;
    EXPECT_FALSE(transport.SendMail(messageId, faxMail("fax@server.test"), error));
    EXPECT_EQ(error.FErrorMessage, GetLanguageText(TSMTPSend::RefusedInClearText));
    // No AUTH line at all: the credentials were never sent to the peer.
    for (const QString &line : journal())
        EXPECT_FALSE(line.startsWith("AUTH")) << line.toStdString();
}

// Each row pairs the peer's TLS kind with the SSL setting and checks whether connecting works and
// whether STARTTLS was used.
TEST_F(SMTPTransportTest, SslSettingAgainstTheServerKind)
{
    const struct
    {
        const char *name;
        const char *serverTls;
        bool sslEnabled;
        bool connected;
        bool startTls;
    } cases[] = {
        {"SSL on, implicit TLS server", "implicit", true, true, false},
        {"SSL on, STARTTLS-only server fails as a refused connection", "starttls", true, false, false},
        {"SSL off, STARTTLS offered is used before AUTH", "starttls", false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        startServer({"--tls", c.serverTls, "--mechanisms", "PLAIN", "--user", "u", "--password", "pw"});
        // The test CA is trusted, so certificate checks pass and only the TLS mode decides each
        // row.
        trustTestCa();
        SetSMTPSSLEnabled(c.sslEnabled);
        TErrorObject error;
        EXPECT_EQ(transport.CreateConnect(error), c.connected);
        // With SSL on against a STARTTLS-only peer, the failure reads as a refused connection: the
        // host-named lead, the endpoint line, then the try-again advice.
        if (!c.connected) {
            // the server and what went wrong there on the line below
            EXPECT_TRUE(error.FErrorMessage.startsWith(leadAt(TSmtpLoginFailure::kRefused) +
                                                       QStringLiteral("\n127.0.0.1:%1: ").arg(port())))
                << error.FErrorMessage.toStdString();
            EXPECT_TRUE(error.FErrorMessage.endsWith(GetLanguageText(TSmtpLoginFailure::kTryAgainLater)));
        }
        // STARTTLS appears only where SSL is off and the peer offers it.
        EXPECT_EQ(journal().contains("STARTTLS"), c.startTls);
        if (c.startTls) {
            // STARTTLS must come before the successful AUTH, so the credentials travel over TLS.
            EXPECT_LT(journal().indexOf("STARTTLS"), journal().indexOf("AUTH PLAIN ok"));
        }
        TearDown();
    }
}

// A certificate the client refuses ends the sign-in and the send; the box and the log say what is
// wrong with it and whose it is, not the server's last reply ("220 Ready to start TLS") or only
// that the fax could not be sent.
TEST_F(SMTPTransportTest, ARefusedCertificateIsNamedWithItsHost)
{
    // Names matching the configured host, for the rows where only trust or expiry should fail.
    const QStringList ownNames{"127.0.0.1", "localhost"};
    const struct
    {
        const char *name;
        const char *serverTls;
        QStringList certificateNames;
        bool trusted; // the client trusts the test CA; otherwise only the system's
        bool expired;
        int text;
        QString detail; // in the box and the log
        int advice;     // what helps, below the problem
    } cases[] = {
        {"STARTTLS, certificate for another host name",
         "starttls",
         {"mail.other.test"},
         true,
         false,
         CertificateProblems::kOtherHostText,
         "mail.other.test",
         CertificateProblems::kOtherHostAdvice},
        {"STARTTLS, authority the machine does not trust", "starttls", ownNames, false, false,
         CertificateProblems::kUntrustedAuthorityText, "Quorvane Test CA", CertificateProblems::kTrustAuthorityAdvice},
        {"STARTTLS, expired", "starttls", ownNames, true, true, CertificateProblems::kExpiredText, "2020-01-31",
         CertificateProblems::kRenewAdvice},
        {"implicit TLS, certificate for another host name",
         "implicit",
         {"mail.other.test"},
         true,
         false,
         CertificateProblems::kOtherHostText,
         "mail.other.test",
         CertificateProblems::kOtherHostAdvice},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Each row writes its own certificates into the sandbox's certs folder before the peer
        // starts.
        m_certFolder = m_sandbox->path("certs");
        QDir().mkpath(m_certFolder);
        ASSERT_TRUE(qvtest::makeTestCertificates(m_certFolder, c.certificateNames));
        // Only the expiry row replaces the server certificate with an expired one, and its detail
        // is the date the message must show.
        if (c.expired) {
            ASSERT_TRUE(qvtest::makeExpiredServerCertificate(m_certFolder));
        }
        startServer({"--tls", c.serverTls, "--mechanisms", "PLAIN", "--user", "u", "--password", "pw"});
        if (c.trusted)
            trustTestCa();
        // SSL on exactly for the implicit-TLS peer, so the TLS mode is right and only the
        // certificate is refused.
        SetSMTPSSLEnabled(QLatin1String(c.serverTls) == QLatin1String("implicit"));
        const QString problem =
            FormatText(GetLanguageText(c.text), {"127.0.0.1", c.detail}) + '\n' + GetLanguageText(c.advice);
        // Guards that the language text really includes the detail, so the checks below do not
        // pass on a text that leaves it out.
        ASSERT_TRUE(problem.contains(c.detail));
        // not the account settings: they would not help
        const QString loginFailed = GetLanguageText(TSMTPConnector::CertificateRefusedText);
        ASSERT_FALSE(loginFailed.isEmpty());
        ASSERT_FALSE(loginFailed.contains("proxy", Qt::CaseInsensitive));

        qvtest::LogCapture log("qv.transports");
        TErrorObject error;
        EXPECT_FALSE(transport.CreateConnect(error));
        // The connect message is the certificate-refused line followed by the problem.
        EXPECT_EQ(error.FErrorMessage, loginFailed + '\n' + problem) << error.FErrorMessage.toStdString();
        QString messageId;
        EXPECT_FALSE(transport.SendMail(messageId, faxMail("fax@server.test"), error));
        // The send puts text 221 above the same problem in place of the sign-in line.
        EXPECT_EQ(error.FErrorMessage, smtpText(221) + '\n' + problem) << error.FErrorMessage.toStdString();

        const QStringList logged = log.Messages();
        // One log line per failed attempt: one from the connect, one from the send.
        EXPECT_EQ(logged.size(), 2) << log.Joined().toStdString();
        for (const QString &line : logged) {
            EXPECT_TRUE(
                line.contains(QStringLiteral("127.0.0.1:%1: TLS handshake failed: certificate refused: ").arg(port())))
                << line.toStdString();
            EXPECT_TRUE(line.contains(c.detail)) << line.toStdString();
            EXPECT_FALSE(line.contains("Ready to start TLS")) << line.toStdString();
        }
        // After the refusal neither AUTH nor MAIL reached the peer.
        for (const QString &line : journal())
            EXPECT_FALSE(line.startsWith("AUTH") || line.startsWith("MAIL")) << line.toStdString();
        TearDown();
    }
}

// Sends a mail with two attachments through an authenticating peer and checks the envelope and the
// parsed message part by part.
TEST_F(SMTPTransportTest, SendsTheFaxMailEndToEnd)
{
    // The size limit of 10000000 bytes leaves room for the 1 MiB attachment, and the peer
    // announcing a limit is why MAIL FROM carries SIZE.
    startServer({"--mechanisms", "PLAIN", "--user", "u", "--password", "pw", "--size", "10000000"});
    // 1 << 20 is 1048576 bytes, a multiple of 4, so each 32-bit random write stays inside the
    // buffer; random bytes make the hash check below cover arbitrary binary data.
    QByteArray tiff(1 << 20, '\0');
    for (qsizetype i = 0; i < tiff.size(); i += 4)
        *reinterpret_cast<quint32 *>(tiff.data() + i) = QRandomGenerator::global()->generate();
    const QString tiffPath = m_sandbox->path("fax.tif");
    // The umlaut, blank and parentheses in the file name must come back unchanged in the part's
    // filename.
    const QString pdfPath = m_sandbox->path("Überweisung (1).pdf");
    ASSERT_TRUE(qvtest::writeFile(tiffPath, tiff));
    ASSERT_TRUE(qvtest::writeFile(pdfPath, "%PDF-1.4 tiny"));

    // The first recipient has a quoted display name with a comma, the second a quoted local part
    // with a blank and a semicolon; each must still yield exactly one RCPT.
    TMailObject mail = faxMail("\"Smith, John\" <john@example.test>, \"030 1;040 2\"@fax.example.test");
    mail.Attachments = {tiffPath, pdfPath};
    // SendMail leaves the caller's value in place on this path, as the next checks confirm.
    QString messageId = "kept";
    TErrorObject error;
    ASSERT_TRUE(transport.SendMail(messageId, mail, error)) << error.FErrorMessage.toStdString();
    EXPECT_EQ(messageId, "kept");
    EXPECT_EQ(error.FErrorLevel, elNoError);

    EXPECT_EQ(rcptLines(), QStringList({"RCPT TO:<john@example.test>", "RCPT TO:<\"030 1;040 2\"@fax.example.test>"}));
    // Exactly one MAIL FROM line, with the bare sender address and a numeric SIZE.
    EXPECT_TRUE(journal().filter(QRegularExpression("^MAIL FROM:<sender@example.test> SIZE=\\d+$")).size() == 1);
    ASSERT_EQ(deliveredMessages().size(), 1);
    const QJsonObject message = inspect(deliveredMessages().first());
    const QJsonObject headers = message["headers"].toObject();
    // The To header keeps the recipients string exactly as given.
    EXPECT_EQ(headers["To"].toString(), mail.Recipients);
    EXPECT_EQ(headers["Subject"].toString(), mail.Subject);
    EXPECT_EQ(headers["From"].toString(), "Fax Sender <sender@example.test>");
    EXPECT_EQ(headers["X-mailer"].toString(), "QuorvaneClient 6.0");
    // The Message-ID is an uppercase GUID in braces, inside angle brackets.
    EXPECT_TRUE(QRegularExpression("^<\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}>$")
                    .match(headers["Message-ID"].toString())
                    .hasMatch())
        << headers["Message-ID"].toString().toStdString();
    EXPECT_EQ(message["content_type"].toString(), "multipart/alternative");
    // Every line ends in CRLF, and none is longer than 76 characters, including the 120-character
    // body line.
    EXPECT_TRUE(message["all_lines_crlf"].toBool());
    EXPECT_LE(message["longest_line"].toInt(), 76);
    EXPECT_TRUE(message["defects"].toArray().isEmpty());

    const QJsonArray parts = message["parts"].toArray();
    ASSERT_EQ(parts.size(), 3);
    const QJsonObject text = parts[0].toObject();
    EXPECT_EQ(text["content_type"].toString(), "text/plain");
    // The body is sent as ISO-8859-1 quoted-printable; both sides are reduced to LF before
    // comparing so only the content counts.
    EXPECT_EQ(text["charset"].toString(), "iso-8859-1");
    EXPECT_EQ(text["encoding"].toString(), "quoted-printable");
    EXPECT_EQ(text["text"].toString().replace("\r\n", "\n"), mail.BodyText.replace("\r\n", "\n"));
    const QJsonObject fax = parts[1].toObject();
    EXPECT_EQ(fax["content_type"].toString(), "image/tiff");
    EXPECT_EQ(fax["filename"].toString(), "fax.tif");
    EXPECT_EQ(fax["disposition"].toString(), "attachment");
    // Equal SHA-256 values prove the binary attachment arrived byte for byte.
    EXPECT_EQ(fax["sha256"].toString(), QCryptographicHash::hash(tiff, QCryptographicHash::Sha256).toHex());
    const QJsonObject pdf = parts[2].toObject();
    EXPECT_EQ(pdf["content_type"].toString(), "application/pdf");
    EXPECT_EQ(pdf["filename"].toString(), "Überweisung (1).pdf");
    // 13 is the length of the PDF file's contents.
    EXPECT_EQ(pdf["size"].toInt(), 13);
}

// A fax number with blanks as the local part, and a sender name with a non-ASCII letter.
TEST_F(SMTPTransportTest, NumbersWithBlanksAndAnEncodedSenderNameArriveIntact)
{
    startServer({"--mechanisms", "PLAIN", "--user", "u", "--password", "pw"});
    SetSMTPSenderEmail("Jäger Fax <sender@example.test>");
    const QString number = "+49 30 1234567";
    // LocalPartOf wraps the number in quotes, as the envelope check below shows.
    TMailObject mail = faxMail(LocalPartOf(number) + "@fax.example.test");
    QString messageId;
    TErrorObject error;
    ASSERT_TRUE(transport.SendMail(messageId, mail, error)) << error.FErrorMessage.toStdString();

    ASSERT_EQ(deliveredMessages().size(), 1);
    const QJsonArray rcpt = envelope(0)["rcpt_tos"].toArray();
    ASSERT_EQ(rcpt.size(), 1);
    // The envelope keeps the quotes around the number.
    EXPECT_EQ(rcpt[0].toString(), "\"+49 30 1234567\"@fax.example.test");
    const QJsonObject message = inspect(deliveredMessages().first());
    EXPECT_TRUE(message["defects"].toArray().isEmpty());
    const QJsonObject addresses = message["addresses"].toObject();
    const QJsonArray to = addresses["To"].toArray();
    ASSERT_EQ(to.size(), 1);
    // The parsed To address gives the number without quotes, blanks intact.
    EXPECT_EQ(to[0].toObject()["username"].toString(), number);
    EXPECT_EQ(to[0].toObject()["domain"].toString(), "fax.example.test");
    const QJsonArray from = addresses["From"].toArray();
    ASSERT_EQ(from.size(), 1);
    // The display name with its umlaut decodes back unchanged.
    EXPECT_EQ(from[0].toObject()["display_name"].toString(), "Jäger Fax");
    EXPECT_EQ(from[0].toObject()["username"].toString(), "sender");
    EXPECT_EQ(from[0].toObject()["domain"].toString(), "example.test");
}

// Each row makes the send fail at a different step; every failure begins with text 221, error id
// -1, and nothing is delivered.
TEST_F(SMTPTransportTest, SendFailuresGiveText221)
{
    const QString text221 = smtpText(221);
    ASSERT_TRUE(text221.contains("SMTP"));
    const struct
    {
        const char *name;
        QString sender;
        QString recipients;
        QString subject;
        QString attachment;
        QStringList rcpt;
        bool loggedIn;
        // Only the refused recipient row has a reason line.
        QString reason; // the server's refusal, a line below text 221; none where no server refused
    } cases[] = {
        {"empty sender sends nothing", "", "a@example.test", "s", "", {}, false, ""},
        {"first recipient refused",
         "s@example.test",
         "bad@example.test, a@example.test",
         "s",
         "",
         {"RCPT TO:<bad@example.test>"},
         true,
         "550 5.1.1 Recipient refused"},
        {"leading empty item", "s@example.test", ", a@example.test", "s", "", {}, true, ""},
        {"line break in the subject", "s@example.test", "a@example.test", "s\r\nBcc: x@example.test", "", {}, true, ""},
        {"unreadable attachment", "s@example.test", "a@example.test", "s", "/nonexistent/fax.tif", {}, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        startServer({"--refuse-rcpt", "bad@example.test"});
        // Without authentication the failures come from the message or the recipients, not from
        // the sign-in.
        SetSMTPAuthenticationEnabled(false);
        SetSMTPSenderEmail(c.sender);
        TMailObject mail;
        mail.Recipients = c.recipients;
        mail.Subject = c.subject;
        mail.BodyText = "x";
        if (!c.attachment.isEmpty())
            mail.Attachments << c.attachment;
        QString messageId;
        TErrorObject error;
        qvtest::LogCapture log("qv.transports");
        EXPECT_FALSE(transport.SendMail(messageId, mail, error));
        EXPECT_EQ(error.FErrorId, -1);
        // Splitting on line breaks separates the 221 line from the server's reason line.
        const QStringList lines = error.FErrorMessage.split('\n');
        EXPECT_EQ(lines.first(), text221);
        if (c.reason.isEmpty()) {
            EXPECT_EQ(lines.size(), 1) << error.FErrorMessage.toStdString();
        } else {
            ASSERT_EQ(lines.size(), 2);
            EXPECT_TRUE(lines[1].endsWith(c.reason)) << lines[1].toStdString();
            // The reason line begins with the server's endpoint, followed by the server's own
            // reply.
            EXPECT_TRUE(lines[1].startsWith("127.0.0.1:")) << lines[1].toStdString();
        }
        // A message that could not be built is logged with its reason, not the server's last reply.
        if (!c.attachment.isEmpty()) {
            EXPECT_TRUE(log.Joined().contains("attachment cannot be read: fax.tif")) << log.Joined().toStdString();
        }
        EXPECT_EQ(rcptLines(), c.rcpt);
        // The empty sender fails before any session; every other row opened a session and closed
        // it with QUIT.
        EXPECT_EQ(journal().contains("QUIT"), c.loggedIn);
        // No row reaches DATA, so nothing of the message body goes out.
        EXPECT_FALSE(journal().contains("DATA"));
        EXPECT_TRUE(deliveredMessages().isEmpty());
        TearDown();
    }
}

// The connection's words below a failed sign-in are the program's, in its language, not the
// system's; a missing server is named as such, with where to enter it.
TEST_F(SMTPTransportTest, TheConnectionsWordsAreInTheProgramsLanguage)
{
    // Whatever way the test ends, English is loaded again so later tests compare against English
    // texts.
    const auto english = qScopeGuard([] { LoadLanguage("English", qvtest::sourcePath("data/Languages")); });
    // The port comes from a server that closes at the end of the block, so nothing listens there
    // and connecting is refused.
    quint16 closed = 0;
    {
        QTcpServer unused;
        ASSERT_TRUE(unused.listen(QHostAddress::LocalHost));
        closed = unused.serverPort();
    }
    for (const char *language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(LoadLanguage(language, qvtest::sourcePath("data/Languages")));
        SetSMTPHost("127.0.0.1");
        SetSMTPPort(QString::number(closed));
        TErrorObject refused;
        EXPECT_FALSE(transport.CreateConnect(refused));
        const QStringList lines = refused.FErrorMessage.split('\n');
        // value() gives an empty string where the line is missing, so a short message fails the
        // comparison instead of throwing.
        EXPECT_EQ(lines.value(0), leadAt(TSmtpLoginFailure::kNotReachable));
        EXPECT_EQ(lines.value(1),
                  QStringLiteral("127.0.0.1:%1: ").arg(closed) + GetLanguageText(ConnectionFailureText::kRefused));
        transport.DestroyConnect();

        // An empty host gives only the no-server text, with no lead and no endpoint line.
        SetSMTPHost("");
        TErrorObject noServer;
        EXPECT_FALSE(transport.CreateConnect(noServer));
        EXPECT_EQ(noServer.FErrorMessage, GetLanguageText(TSmtpLoginFailure::kNoServer));
        transport.DestroyConnect();
    }
}

// A send through an authenticating proxy works; a wrong proxy password fails naming the proxy;
// turning the proxy off ignores it.
TEST_F(SMTPTransportTest, ProxySettingIsHonoured)
{
    // Without a login: through a proxy the password would go in clear, which is refused.
    startServer({});
    // Authentication stays off because through the proxy a password would go in clear.
    SetSMTPAuthenticationEnabled(false);
    qvtest::PeerProcess proxy;
    const QString folder = m_sandbox->path("tinyproxy");
    QDir().mkpath(folder);
    // The proxy peer requires proxyuser with proxypass.
    ASSERT_TRUE(proxy.startPython("tinyproxy_peer.py", {folder, "proxyuser", "proxypass"}));
    SetProxyHost("127.0.0.1");
    SetProxyPort(QString::number(proxy.port()));
    SetProxyLogin("proxyuser");
    SetProxyPassword("proxypass");

    TErrorObject error;
    SetProxyEnabled(true);
    QString messageId;
    EXPECT_TRUE(transport.SendMail(messageId, faxMail("a@example.test"), error));
    // With the wrong proxy password the sign-in never reaches the mail server.
    SetProxyPassword("wrong");
    EXPECT_FALSE(transport.CreateConnect(error));
    // no word of the mail server came: it names the proxy as the next step
    EXPECT_TRUE(error.FErrorMessage.startsWith(leadAt(TSmtpLoginFailure::kNotReachable) +
                                               QStringLiteral("\n127.0.0.1:%1: ").arg(port())))
        << error.FErrorMessage.toStdString();
    // Where the proxy is on and the server could not be reached, the last line is the check-proxy
    // advice.
    EXPECT_TRUE(error.FErrorMessage.endsWith(GetLanguageText(TSmtpLoginFailure::kCheckProxy)));

    // Proxy off: a dead proxy address does not matter.
    proxy.stop();
    // With the proxy stopped and switched off, a direct connect succeeds; CreateConnect sends
    // nothing, so the delivered count stays at the one mail from before.
    SetProxyEnabled(false);
    TErrorObject direct;
    EXPECT_TRUE(transport.CreateConnect(direct));
    EXPECT_EQ(deliveredMessages().size(), 1);
}

// The owner (whose orders the journals ask for) is the sender's address alone, also where the
// sender is written "Name <address>".
TEST_F(SMTPTransportTest, NoAddressBooksAndTheSendersAddressAsOwner)
{
    // Each sender setting with the owner address expected from it.
    const struct
    {
        QString sender, address;
    } cases[] = {
        {"Fax Sender <sender@example.test>", "sender@example.test"},
        {"Walk Tester <walk@example.org>", "walk@example.org"},
        {"  <walk@example.org> ", "walk@example.org"},
        {"walk@example.org", "walk@example.org"},
        {"", ""},
    };
    TErrorObject error;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sender.toStdString());
        SetSMTPSenderEmail(c.sender);
        TOwnerInfo owner;
        EXPECT_TRUE(transport.GetOwnerInfo(owner, error, true));
        EXPECT_EQ(owner.EmailAddress, c.address);
    }

    QStringList *books = nullptr;
    // Address books are not offered: the call fails, leaves the pointer null and sets text 308.
    EXPECT_FALSE(transport.GetAddressBookList(books, error));
    EXPECT_EQ(books, nullptr);
    EXPECT_EQ(error.FErrorMessage, GetLanguageText(308));
    // The field names passed in are cleared even though the call fails.
    TAddressBookFieldNames names{{1, "x"}};
    EXPECT_FALSE(transport.GetLocalFieldNamesFromProvider("b", names, error));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(transport.GetConnectionType(), SMTPConnection);
    QVariant session;
    // The connector's session holds a non-null shared pointer to a TSMTPSend.
    EXPECT_TRUE(transport.Connector()->GetSession(session, error));
    EXPECT_TRUE(session.value<QSharedPointer<TSMTPSend>>());
}

// Settings that cannot be read turn into the error record for both the send and the sign-in.
TEST_F(SMTPTransportTest, UnreadableSettingsBecomeTheErrorRecord)
{
    ASSERT_TRUE(qvtest::writeFile(m_sandbox->path("plainfile"), "x"));
    // The registry path lies under a plain file, so it cannot be opened as a folder.
    qputenv("QUORVANE_USER_REGISTRY", m_sandbox->path("plainfile/registry.ini").toUtf8());
    TErrorObject error;
    QString messageId;
    EXPECT_FALSE(transport.SendMail(messageId, faxMail("a@example.test"), error));
    EXPECT_EQ(error.FErrorId, -1);
    // The message begins with the exception's name and ends with text 200 and the method name in
    // parentheses.
    EXPECT_TRUE(error.FErrorMessage.startsWith("ERegistryException: ")) << error.FErrorMessage.toStdString();
    EXPECT_TRUE(error.FErrorMessage.endsWith(" (" + GetLanguageText(200) + " SendMail)."))
        << error.FErrorMessage.toStdString();
    TErrorObject connectError;
    EXPECT_FALSE(transport.CreateConnect(connectError));
    EXPECT_TRUE(connectError.FErrorMessage.startsWith("ERegistryException: "));
}

// A server that answers too slowly, without end or with a line that never ends cannot hold the
// program: the login test and the send fail within the exchange's deadline with a log line that
// names the server and what it did, the thread's event loop keeps running meanwhile, and the
// memory stays small.
TEST_F(SMTPTransportTest, HostileServersAreCutOffWithinTheirBounds)
{
    // Authentication is off, so each attempt fails on the peer's behaviour alone.
    SetSMTPAuthenticationEnabled(false);
    // The size bounds must end their cases, not the deadline: on a loaded machine a short deadline
    // could come first.
    const struct
    {
        const char *mode;
        int deadlineMs;
        const char *logged;
    } cases[] = {
        {"slow", 2500, "the exchange took longer than its deadline"},
        {"endless", 20000, "a reply longer than 1048576 bytes came"},
        {"hugeline", 20000, "a line longer than 65536 bytes came"},
    };
    for (const auto &c : cases) {
        const int deadlineMs = c.deadlineMs;
        // The deadline reaches the transport through this environment variable.
        m_sandbox->setEnv("QUORVANE_TEST_DEADLINE_MS", QString::number(deadlineMs));
        qvtest::PeerProcess peer;
        ASSERT_TRUE(peer.startPython("hostile_smtp_peer.py", {c.mode, "--interval", "0.2"}));
        SetSMTPPort(QString::number(peer.port()));
        const QString named = QStringLiteral("127.0.0.1:%1: ").arg(peer.port());
        // Against the same peer, first a connect and then a send.
        for (const bool send : {false, true}) {
            SCOPED_TRACE(std::string(c.mode) + (send ? " send" : " login"));
            qvtest::LogCapture log("qv.transports");
            qvtest::ResponsivenessProbe probe;
            QElapsedTimer clock;
            clock.start();
            TErrorObject error;
            QString messageId;
            EXPECT_FALSE(send ? transport.SendMail(messageId, faxMail("a@example.test"), error)
                              : transport.CreateConnect(error));
            // Example: the slow row must finish in under 4000 ms, its 2500 ms deadline plus 1500
            // ms margin.
            EXPECT_LT(clock.elapsed(), deadlineMs + 1500);
            // A pause under 1000 ms shows the thread's event loop kept running while it waited.
            EXPECT_LT(probe.LongestPauseMs(), 1000);
            // Peak memory growth must stay under 200 MiB while the endless or over-long reply
            // arrives.
            EXPECT_LT(probe.PeakGrowthBytes(), 200LL * 1024 * 1024);
            // a detail line, where there is one, names the server's endpoint and what went wrong there
            // (the sign-in's box: what happened, the detail, then the next step)
            const QStringList lines = error.FErrorMessage.split('\n');
            // A send failure leads with text 221; a failed sign-in leads with the host-named
            // not-reachable text.
            EXPECT_EQ(lines.first(), send ? smtpText(221) : leadAt(TSmtpLoginFailure::kNotReachable));
            if (!send) {
                EXPECT_EQ(lines.last(), GetLanguageText(TSmtpLoginFailure::kCheckNetwork));
            }
            // At most two lines for a send; for a sign-in, lead, detail, blank line and next step
            // make at most four.
            ASSERT_LE(lines.size(), send ? 2 : 4) << error.FErrorMessage.toStdString();
            if (lines.size() >= 2 && !lines[1].isEmpty()) {
                EXPECT_TRUE(lines[1].startsWith(named)) << lines[1].toStdString();
            }
            // Exactly one log line per attempt, naming the endpoint and which bound was crossed.
            ASSERT_EQ(log.Messages().size(), 1) << log.Joined().toStdString();
            EXPECT_TRUE(log.Joined().contains(named + c.logged)) << log.Joined().toStdString();
        }
    }
}

// The end of a mail: a server has 10 minutes to answer it, and a send whose end went without an
// answer (none came in time, the connection broke) may have arrived, so it is in doubt, never
// failed. A fax whose "in doubt" cannot be recorded does not end its mail at all.
TEST_F(SMTPTransportTest, TheEndOfAMailIsAwaitedAndAnUnansweredEndIsInDoubt)
{
    // Each row sets how the peer treats the end of the mail and whether "in doubt" can be written,
    // then checks the result, error id, first line and deliveries.
    const struct
    {
        const char *name;
        QStringList peerOptions;
        bool holdData;   // the server never answers the end
        int replyWaitMs; // the test's own wait for that answer; 0: the real one
        bool recordable; // the fax's "in doubt" reaches the disk
        bool sent;
        qint32 errorId;
        int text; // the first line of the error
        int delivered;
    } cases[] = {
        // A server that takes longer than any other step may take (the socket's 30 s), within the
        // real wait: sent, once.
        {"answered after 45 s", {"--answer-data-after", "45"}, false, 0, true, true, 0, 0, 1},
        {"never answered", {}, true, 1500, true, false, kMailInDoubtErrorId, TransportTexts::kEndUnanswered, 0},
        {"dropped after the end",
         {"--drop-after-data"},
         false,
         0,
         true,
         false,
         kMailInDoubtErrorId,
         TransportTexts::kEndUnanswered,
         0},
        {"record not writable", {}, false, 0, false, false, kMailNotSentErrorId, TransportTexts::kEndHeldBack, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetSMTPAuthenticationEnabled(false);
        const QString held = m_sandbox->path("held");
        ASSERT_TRUE(QDir().mkpath(held));
        // Only the never-answered row puts an empty held/data file in the held folder; each row
        // removes it again at its end.
        if (c.holdData) {
            ASSERT_TRUE(qvtest::writeFile(held + "/data", ""));
        }
        // A scan file whose records' folder cannot be made (a plain file in the way, also for root).
        ASSERT_TRUE(qvtest::writeFile(m_sandbox->path("blocked"), "not a folder"));
        ASSERT_TRUE(qvtest::writeFile(m_sandbox->path("order.pdf"), "order"));
        const TSendRecord unwritable =
            TSendRecord::ForScanFile(m_sandbox->path("order.pdf"), m_sandbox->path("blocked/ScanJobs"));
        // Only the never-answered row shortens the wait for the end to 1500 ms, so the test does
        // not wait the real time.
        if (c.replyWaitMs > 0)
            m_sandbox->setEnv("QUORVANE_TEST_END_OF_MAIL_REPLY_MS", QString::number(c.replyWaitMs));
        startServer(QStringList{"--hold", held} + c.peerOptions);
        TMailObject mail = faxMail("a@example.test");
        int endsGone = 0;
        QString recordedId;
        // Called once with the message id before the end goes out; its result says whether "in
        // doubt" was recorded, and recordable rows return true without touching the record.
        mail.EndGoing = [&](const QString &messageId) {
            ++endsGone;
            recordedId = messageId;
            return c.recordable || unwritable.MarkInDoubt(0, 1, messageId);
        };
        QString messageId;
        TErrorObject error;
        EXPECT_EQ(transport.SendMail(messageId, mail, error), c.sent) << error.FErrorMessage.toStdString();
        EXPECT_EQ(error.FErrorId, c.errorId);
        if (c.text != 0) {
            EXPECT_EQ(error.FErrorMessage.split('\n').first(), GetLanguageText(c.text));
        }
        // Every row reaches the end of the mail exactly once, with a non-empty message id.
        EXPECT_EQ(endsGone, 1);
        EXPECT_FALSE(recordedId.isEmpty());
        // The server saw the end of the mail only where it was recorded.
        EXPECT_EQ(journal().contains("DATA"), c.recordable);
        // Only the answered row is delivered; the never-answered and dropped rows are in doubt,
        // not failed.
        EXPECT_EQ(deliveredMessages().size(), c.delivered);
        QFile::remove(held + "/data");
        TearDown();
    }
}

// What a failed sign-in was: only a missing server sends the person to the account settings at
// once; a server that never answered, one that refused the password and one that refused to go on
// each get their own words.
TEST(SmtpLoginFailure, KindTable)
{
    using F = TSmtpLoginFailure;
    // KindOf takes whether a server is named, whether the sign-in would go in clear, whether a
    // certificate was refused, whether a reply came, whether a TLS handshake failed, and the reply
    // code.
    const struct
    {
        bool named, inClear, certificate, reply, handshake;
        int code;
        F::Kind expected;
    } cases[] = {
        {false, false, false, false, false, 0, F::NoServer},
        {true, true, false, true, false, 250, F::RefusedInClear},
        {true, false, true, false, true, 0, F::CertificateRefused},
        {true, false, false, false, false, 0, F::NotReachable},
        {true, false, false, true, false, 535, F::SignInRefused},
        {true, false, false, true, false, 530, F::SignInRefused},
        {true, false, false, true, false, 421, F::ConnectionRefused},
        {true, false, false, true, false, 554, F::ConnectionRefused},
        {true, false, false, false, true, 0, F::ConnectionRefused}, // TLS spoken to a server that does not
    };
    // A failure prints the code and the two flags that most often decide the kind.
    for (const auto &c : cases)
        EXPECT_EQ(F::KindOf(c.named, c.inClear, c.certificate, c.reply, c.handshake, c.code), c.expected)
            << c.code << " reply " << c.reply << " handshake " << c.handshake;
}

// Text builds the lead with the host, then the detail, a blank line, and the next step.
TEST(SmtpLoginFailure, TextNamesTheServerItsWordsAndTheNextStep)
{
    using F = TSmtpLoginFailure;
    const struct
    {
        F::Kind kind;
        bool proxy;
        int lead, next;
    } cases[] = {
        {F::NotReachable, false, F::kNotReachable, F::kCheckNetwork},
        {F::NotReachable, true, F::kNotReachable, F::kCheckProxy},
        {F::SignInRefused, true, F::kSignInRefused, F::kCheckPassword},
        {F::ConnectionRefused, false, F::kRefused, F::kTryAgainLater},
    };
    for (const char *language : {"English", "Deutsch"}) {
        // Texts are read from the built Languages folder here, not the source one.
        ASSERT_TRUE(LoadLanguage(language, qvtest::binaryPath("bin/Languages")));
        for (const auto &c : cases) {
            // Example: NotReachable with proxy true gives the not-reachable lead for
            // mail.example.test, "\nmail.example.test:25: 535 no\n\n", then the check-proxy
            // advice; for a refused sign-in the proxy flag still gives the check-password advice.
            const QString text = F::Text(c.kind, "mail.example.test", "mail.example.test:25: 535 no", c.proxy);
            EXPECT_EQ(text, FormatText(GetLanguageText(c.lead), {QStringLiteral("mail.example.test")}) +
                                "\nmail.example.test:25: 535 no\n\n" + GetLanguageText(c.next))
                << language << " " << c.kind;
        }
    }
    // Leaves English loaded for the tests that run after this one.
    ASSERT_TRUE(LoadLanguage("English", qvtest::binaryPath("bin/Languages")));
}
