/*
 * Tests TMimeMessage's encoding helpers and its Encode: quoted-printable body text, UTF-8 encoded
 * words and folding for headers, and content types chosen by file extension. It also checks that
 * headers or attachment names holding line breaks or NUL are refused. One test writes encoded
 * messages to files and has Python's email package read the subjects back, so the output is judged
 * by an independent parser.
 */
#include "transports/mime/MimeMessage.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(MimeMessage, QuotedPrintable)
{
    // Worked cases: = becomes =3D, a blank or tab at a line end is encoded, and bytes above 0x7f
    // become =XX in upper case. 80 x are cut after 75 with a soft break. With 74 x before ä, the
    // three characters =E4 would make 77, past 75, so the break comes first.
    const struct
    {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"plain text", "plain text"},
        {"a=b", "a=3Db"},
        {"trailing blank \r\nnext\t", "trailing blank=20\r\nnext=09"},
        {"\xe4\xf6", "=E4=F6"},
        {QByteArray(80, 'x'), QByteArray(75, 'x') + "=\r\n" + QByteArray(5, 'x')},
        {QByteArray(74, 'x') + "\xe4", QByteArray(74, 'x') + "=\r\n=E4"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TMimeMessage::EncodeQuotedPrintable(c.in), c.out) << c.in.toStdString();
}

TEST(MimeMessage, HeaderEncodingAndFolding)
{
    // Plain ASCII stays as is; non-ASCII becomes one UTF-8 B encoded word.
    EXPECT_EQ(TMimeMessage::EncodeHeaderText("Fax"), "Fax");
    EXPECT_EQ(TMimeMessage::EncodeHeaderText("Müller"), "=?UTF-8?B?TcO8bGxlcg==?=");
    // 60 euro signs are 180 UTF-8 bytes, too many for one word, so the result is several
    // blank-separated encoded words of at most 75 characters each.
    const QByteArray longWords = TMimeMessage::EncodeHeaderText(QString(60, QChar(0x20AC)));
    for (const QByteArray &word : longWords.split(' ')) {
        EXPECT_LE(word.size(), 75);
        EXPECT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
    }
    const QByteArray folded = TMimeMessage::FoldHeader("Subject", longWords);
    for (const QByteArray &line : folded.split('\n'))
        EXPECT_LE(line.size(), 77); // 76 and the CR
    EXPECT_TRUE(folded.endsWith("\r\n"));
    // A short value stays on one line ending in CRLF.
    EXPECT_EQ(TMimeMessage::FoldHeader("To", "a@b.test"), "To: a@b.test\r\n");
}

// Python's email package with its strict policy (a defect is an error) reads every subject back as
// it was written; its header line starts with the text, whatever the first encoded word's length.
TEST(MimeMessage, SubjectsReadBackAsWrittenByAStrictParser)
{
    const QString subjects[] = {
        QStringLiteral("Fax"),
        QStringLiteral("Angebot für Müller & Söhne – Nr. 1 ☎ ✓"),
        QStringLiteral("Rechnung Nr. 2024-0815 für die Überweisung vom März – bitte prüfen und bis Freitag "
                       "zurückfaxen, danke! Grüße aus Köln"),
        QStringLiteral("Fax 📠 an Jürgen 😀 – dringend 🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀"),
        QStringLiteral("Bestellung — Teil 1 – Seite 2 ‒ Ende"),
        QStringLiteral("Quarterly report for the board & the auditors - please review the attached pages before "
                       "Monday and reply to the sender"),
        QStringLiteral("Reference:ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz0123456789 and more"),
        QStringLiteral("Two  blanks  kept"),
        QStringLiteral("=?UTF-8?B?SGk=?= stays as typed"),
        QString(40, QChar(0x00FC)),
    };
    qvtest::Sandbox sandbox;
    QStringList files;
    for (const QString &subject : subjects) {
        TMimeMessage message;
        message.From = QStringLiteral("sender@example.test");
        message.To = QStringLiteral("fax@server.test");
        message.Subject = subject;
        QByteArray encoded;
        QString failure;
        ASSERT_TRUE(message.Encode(encoded, failure)) << failure.toStdString();
        // The Subject line is taken from just after its preceding CRLF up to the next CR, so only
        // the header's first line is checked.
        const QByteArray subjectLine = encoded.mid(encoded.indexOf("\r\nSubject:") + 2).split('\r').first();
        // sizeof counts the terminating NUL, giving 10, so the first line must hold at least two
        // characters of subject after Subject: and not break straight away.
        EXPECT_GT(subjectLine.size(), qsizetype(sizeof("Subject: "))) << subjectLine.toStdString();
        files << sandbox.path(QStringLiteral("subject-%1.eml").arg(files.size()));
        ASSERT_TRUE(qvtest::writeFile(files.last(), encoded));
    }
    // The script prints the Subject of each file named on the command line as a JSON array in
    // argument order, so index i matches subjects[i]; the strict policy turns any header defect
    // into an error that fails the run.
    const QString readSubjects = QStringLiteral("import email, email.policy, json, sys\n"
                                                "print(json.dumps([str(email.message_from_bytes(open(p, 'rb').read(), "
                                                "policy=email.policy.strict)['Subject']) for p in sys.argv[1:]]))\n");
    const qvtest::ProgramRun run =
        qvtest::runProgram(QStringLiteral("/usr/bin/python3"), QStringList{"-c", readSubjects} + files, 30000);
    // A run that did not finish or exited nonzero fails here and shows the script's stderr.
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.err.toStdString();
    const QJsonArray read = QJsonDocument::fromJson(run.out).array();
    ASSERT_EQ(read.size(), files.size()) << run.out.toStdString();
    for (int i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i].toString(), subjects[i]) << subjects[i].toStdString();
}

TEST(MimeMessage, ContentTypesByExtension)
{
    // The extension is matched regardless of case and directory; an unknown or missing extension
    // falls back to application/octet-stream.
    EXPECT_EQ(TMimeMessage::ContentTypeOfFile("/x/fax.TIF"), "image/tiff");
    EXPECT_EQ(TMimeMessage::ContentTypeOfFile("a.pdf"), "application/pdf");
    EXPECT_EQ(TMimeMessage::ContentTypeOfFile("a.unknown"), "application/octet-stream");
    EXPECT_EQ(TMimeMessage::ContentTypeOfFile("noextension"), "application/octet-stream");
}

TEST(MimeMessage, RefusesLineBreaksInHeadersAndFileNames)
{
    qvtest::Sandbox sandbox;
    // The file really exists, so only its name can be the reason Encode refuses it.
    const QString badFile = sandbox.path("a\nb.pdf");
    ASSERT_TRUE(qvtest::writeFile(badFile, "x"));
    const struct
    {
        const char *name;
        TMimeMessage message;
    } cases[] = {
        {"subject",
         [] {
             TMimeMessage m;
             m.Subject = "a\r\nBcc: x";
             return m;
         }()},
        {"to",
         [] {
             TMimeMessage m;
             m.To = "a@b.test\nBcc: x";
             return m;
         }()},
        {"from",
         [] {
             TMimeMessage m;
             // From ends in a NUL character rather than in a line break.
             m.From = QString("a") + QChar(0);
             return m;
         }()},
        {"file name",
         [&] {
             TMimeMessage m;
             m.AttachmentFiles = {badFile};
             return m;
         }()},
    };
    for (const auto &c : cases) {
        // out starts out non-empty, to show that a refusal clears it instead of leaving earlier
        // content in it.
        QByteArray out = "stale";
        QString failure;
        EXPECT_FALSE(c.message.Encode(out, failure)) << c.name;
        EXPECT_TRUE(out.isEmpty()) << c.name;
        EXPECT_FALSE(failure.isEmpty()) << c.name;
    }
}
