/*
 * Tests for TFaxMessageConverter, which writes its fields as "<Tag>value</Tag>" lines ending in
 * CRLF through GetFaxMessageText and reads them back with Parse. FilledConverter gives every field
 * a non-default value, so a round trip compares the whole object with ==. The other tests pin the
 * output against a golden file, check the line order, the appended Action line and Assign, show
 * how Parse treats broken or reordered input, and check that tag text inside values cannot set
 * other fields.
 */
#include "documents/ordertext/FaxMessageConverter.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Values include CRLF, a tab, non-ASCII letters, & and angle brackets, and recipients with empty
// subfields, so a round trip covers the awkward characters.
TFaxMessageConverter FilledConverter()
{
    TFaxMessageConverter c;
    c.bodytext = "Dear Sir,\r\nplease find attached.\r\n\tRegards";
    c.faxnumber = "0301234567";
    c.recipients = "Anna Berg,0301234567,030555,Berg GmbH;Carl,0407654321,,";
    c.status = "st";
    c.template_id = -5;
    c.receiverName = "Anna Berg";
    c.receiverCompany = "Berg GmbH";
    c.receiverTelephone = "030555";
    c.receiverMobilePhone = "0170 1";
    c.senderMobilePhone = "0171 2";
    c.senderName = QString::fromUtf8("J\u00e4ger & S\u00f6hne <sales>");
    c.senderCompany = "Acme";
    c.senderTelephone = "089 1";
    c.senderFax = "089 2";
    c.SendePrioritaet = "1";
    c.SendeQualitaet = "0";
    c.SendeVerzoegerungAktiv = "1";
    c.SendeNachrichtVersand = "2";
    c.SendeNachrichtFehler = "1";
    c.delayedDeliveryTime = "24.12.2030 18:00";
    c.enclosureID = 17;
    c.massFaxID = "run-7";
    c.SenderID = "owner@example.org";
    c.CommonMessageID = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    c.Originator = "Billing";
    c.creationTime = "14.12.2026 09:15";
    return c;
}

} // namespace

TEST(FaxMessageConverter, NewConverterWritesGoldenText)
{
    const QByteArray golden = qvtest::readFile(qvtest::sourcePath("tests/documents/data/new-converter.txt"));
    // Stops early with a clear failure if the data file was not found.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(TFaxMessageConverter().GetFaxMessageText().toUtf8(), golden);
}

TEST(FaxMessageConverter, RoundTripGivesBackEveryField)
{
    const TFaxMessageConverter written = FilledConverter();
    TFaxMessageConverter read;
    read.Parse(written.GetFaxMessageText());
    // The text read back carries version "6.0", which the written object need not hold, so the
    // expected object sets it.
    TFaxMessageConverter expected = written;
    expected.faxClientVersion = "6.0";
    EXPECT_EQ(read, expected);
    // GetFaxMessageText writes no Action line, so Parse leaves ViewStatus empty.
    EXPECT_TRUE(read.ViewStatus.isEmpty());
}

TEST(FaxMessageConverter, LinesInWritingOrder)
{
    // The body's two raw CRLFs make it span three lines, which shifts every later tag line down by
    // two.
    const QStringList lines = FilledConverter().GetFaxMessageText().split("\r\n");
    // The body spans three lines; Status before Faxtext, SenderMobilePhone before SenderFax.
    EXPECT_TRUE(lines[3].startsWith("<Status>"));
    EXPECT_TRUE(lines[4].startsWith("<Faxtext>"));
    EXPECT_TRUE(lines[6].endsWith("</Faxtext>"));
    EXPECT_EQ(lines[7], "<Template>-5</Template>");
    EXPECT_EQ(lines[15], "<SenderMobilePhone>0171 2</SenderMobilePhone>");
    EXPECT_EQ(lines[16], "<SenderFax>089 2</SenderFax>");
    EXPECT_EQ(lines.last(), "");
    // 27 tag lines, 2 extra body lines, and an empty last element because the text ends with CRLF.
    EXPECT_EQ(lines.size(), 27 + 2 + 1);
}

TEST(FaxMessageConverter, AppendViewStateAddsActionLine)
{
    const QString text = TFaxMessageConverter().GetFaxMessageText();
    const QString saved = TFaxMessageConverter::AppendViewState(text, "save");
    // The Action line is appended after the existing text, and Parse reads it back into
    // ViewStatus.
    EXPECT_EQ(saved, text + "<Action>save</Action>\r\n");
    TFaxMessageConverter read;
    read.Parse(saved);
    EXPECT_EQ(read.ViewStatus, "save");
}

TEST(FaxMessageConverter, AssignCopiesAllFields)
{
    TFaxMessageConverter source = FilledConverter();
    source.ViewStatus = "save";
    source.faxClientVersion = "5.1";
    TFaxMessageConverter target;
    // The target is filled first, so Assign must overwrite every field, including ViewStatus and
    // the version that Parse set.
    target.Parse(FilledConverter().GetFaxMessageText());
    target.Assign(source);
    EXPECT_EQ(target, source);
}

TEST(FaxMessageConverter, ParseEdgeCases)
{
    struct Case
    {
        const char *name;
        QString text;
        QString faxnumber;
        qint32 template_id;
        QString commonMessageId;
    };
    const QString unchanged = "kept";
    // Parse only changes the fields whose tags it finds, so "kept" and 3 show what was left alone.
    // Tags are matched case-sensitively and need a closing tag after the opening one, and a line
    // break inside a value becomes one space. A non-numeric or empty template gives -1, and the
    // first occurrence of a tag wins.
    const Case cases[] = {
        {"empty text", "", unchanged, 3, unchanged},
        {"text around the lines", "Hello\r\n<Faxnummer>123</Faxnummer>\r\n<Template>9</Template>\r\n-- \r\nsignature",
         "123", 9, unchanged},
        {"lines in any order", "<Template>4</Template><Faxnummer>5</Faxnummer>", "5", 4, unchanged},
        {"closing tag only", "</Faxnummer></Template>", unchanged, 3, unchanged},
        {"opening tag only", "<Faxnummer>123", unchanged, 3, unchanged},
        {"closing before opening", "</Faxnummer><Faxnummer>1", "", 3, unchanged},
        {"wrong case", "<faxnummer>1</faxnummer><TEMPLATE>2</TEMPLATE>", unchanged, 3, unchanged},
        {"message id broken over two lines", "<CommonMessageID>{6F9619FF-8B86\r\n-D011}</CommonMessageID>", unchanged,
         3, "{6F9619FF-8B86 -D011}"},
        {"non-numeric template", "<Template>abc</Template>", unchanged, -1, unchanged},
        {"empty template", "<Template></Template>", unchanged, -1, unchanged},
        {"first occurrence wins", "<Faxnummer>1</Faxnummer><Faxnummer>2</Faxnummer>", "1", 3, unchanged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFaxMessageConverter conv;
        conv.faxnumber = unchanged;
        conv.template_id = 3;
        conv.CommonMessageID = unchanged;
        conv.Parse(c.text);
        EXPECT_EQ(conv.faxnumber, c.faxnumber);
        EXPECT_EQ(conv.template_id, c.template_id);
        EXPECT_EQ(conv.CommonMessageID, c.commonMessageId);
    }
}

TEST(FaxMessageConverter, ParseTwiceKeepsVersion)
{
    const QString text = TFaxMessageConverter().GetFaxMessageText();
    TFaxMessageConverter conv;
    conv.Parse(text);
    // Parsing the same text again leaves the version as it was.
    conv.Parse(text);
    EXPECT_EQ(conv.faxClientVersion, "6.0");
}

TEST(FaxMessageConverter, TagsInsideValuesDoNotOverrideFields)
{
    TFaxMessageConverter written = FilledConverter();
    // The body holds tag lines and a closing Faxtext tag, and other fields hold tag-like text,
    // none of which may set a field on reading.
    written.bodytext = "Forged:\r\n<SenderID>attacker@example.org</SenderID>\r\n"
                       "<VersandNachricht>2</VersandNachricht><Template>99</Template></Faxtext>tail";
    written.SendeNachrichtVersand = "0";
    written.faxnumber = "<Faxnummer>";
    written.recipients = QString("<") + QChar(0x200B) + "SenderID> kept as written";
    written.Originator = "</Originator><Originator>x";

    const QString text = written.GetFaxMessageText();
    // Tag text inside values must be written in a form that Parse does not take as a tag, while
    // the checks below show that it reads back exactly as written.
    EXPECT_EQ(text.count("<SenderID>"), 1);
    EXPECT_EQ(text.count("</Faxtext>"), 1);

    TFaxMessageConverter read;
    read.Parse(text);
    EXPECT_EQ(read.SenderID, "owner@example.org");
    EXPECT_EQ(read.SendeNachrichtVersand, "0");
    EXPECT_EQ(read.template_id, -5);
    EXPECT_EQ(read.bodytext, written.bodytext);
    EXPECT_EQ(read.faxnumber, written.faxnumber);
    EXPECT_EQ(read.recipients, written.recipients);
    EXPECT_EQ(read.Originator, written.Originator);
}

TEST(FaxMessageConverter, PlainValuesAreWrittenUnchanged)
{
    TFaxMessageConverter c;
    c.bodytext = "a < b > c & <b>bold</b> <Faxnummer x>";
    // Markup that is not a field's exact tag is written verbatim; only exact tag forms are
    // altered.
    EXPECT_TRUE(c.GetFaxMessageText().contains("<Faxtext>a < b > c & <b>bold</b> <Faxnummer x></Faxtext>\r\n"));
}
