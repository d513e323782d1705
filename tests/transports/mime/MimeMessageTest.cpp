#include "transports/mime/MimeMessage.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

TEST(MimeMessage, QuotedPrintable)
{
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
    EXPECT_EQ(TMimeMessage::EncodeHeaderText("Fax"), "Fax");
    EXPECT_EQ(TMimeMessage::EncodeHeaderText("Müller"), "=?UTF-8?B?TcO8bGxlcg==?=");
    const QByteArray longWords = TMimeMessage::EncodeHeaderText(QString(60, QChar(0x20AC)));
    for (const QByteArray &word : longWords.split(' ')) {
        EXPECT_LE(word.size(), 75);
        EXPECT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
    }
    const QByteArray folded = TMimeMessage::FoldHeader("Subject", longWords);
    for (const QByteArray &line : folded.split('\n'))
        EXPECT_LE(line.size(), 77); // 76 and the CR
    EXPECT_TRUE(folded.endsWith("\r\n"));
    EXPECT_EQ(TMimeMessage::FoldHeader("To", "a@b.test"), "To: a@b.test\r\n");
}

TEST(MimeMessage, ContentTypesByExtension)
{
    EXPECT_EQ(TMimeMessage::ContentTypeOfFile("/x/fax.TIF"), "image/tiff");
    EXPECT_EQ(TMimeMessage::ContentTypeOfFile("a.pdf"), "application/pdf");
    EXPECT_EQ(TMimeMessage::ContentTypeOfFile("a.unknown"), "application/octet-stream");
    EXPECT_EQ(TMimeMessage::ContentTypeOfFile("noextension"), "application/octet-stream");
}

TEST(MimeMessage, RefusesLineBreaksInHeadersAndFileNames)
{
    qvtest::Sandbox sandbox;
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
        QByteArray out = "stale";
        QString failure;
        EXPECT_FALSE(c.message.Encode(out, failure)) << c.name;
        EXPECT_TRUE(out.isEmpty()) << c.name;
        EXPECT_FALSE(failure.isEmpty()) << c.name;
    }
}
