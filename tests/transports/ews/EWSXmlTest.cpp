/*
 * Unit tests, with no peer, of EWSXml's escaping, depth-limited parsing, placeholder formatting
 * and request envelopes. They also cover TEWSConnection's static reply checks (IsError,
 * IsLastPageOfResponse, HasNextPage), ParseMailAddress with MailAddressToXml, and TAttachment's
 * base64 content. Most tests run a table of inputs and compare exact output strings. Reply wraps a
 * body fragment in a SOAP envelope so the reply checks see whole documents.
 */
#include "transports/ews/EWSXml.h"
#include "transports/ews/Attachment.h"
#include "transports/ews/EWSConnection.h"
#include "transports/ews/MailAddress.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Only &, <, >, " and ' change, and the apostrophe becomes the numeric entity &#039;. Every
// ampersand is escaped, including the one in an existing entity, so "&amp;" becomes "&amp;amp;".
// Non-ASCII letters and the empty string pass through unchanged.
TEST(EWSXmlTest, EscapeXmlReplacesTheFiveMarkupCharactersOnly)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"Angebot & Auftrag <2024>", "Angebot &amp; Auftrag &lt;2024&gt;"},
        {R"(say "hi" it's)", "say &quot;hi&quot; it&#039;s"},
        {"already &amp; escaped", "already &amp;amp; escaped"},
        {"«Angebot» für Jürgen", "«Angebot» für Jürgen"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EWSXml::EscapeXml(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Characters XML 1.0 forbids become one space each. For example, "a" + NUL + ESC + "b" gives "a
// b" with two spaces, and the same goes for form feed and U+FFFE/U+FFFF. Tab, CR and LF stay. A
// lone high surrogate becomes U+FFFD, while a proper surrogate pair such as the emoji survives.
// Every result must then parse inside an element.
TEST(EWSXmlTest, EscapeXmlKeepsOnlyCharactersXml10Allows)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {QString("page one\fpage two"), "page one page two"},
        {QString("a") + QChar(0) + QChar(0x1B) + "b", "a  b"},
        {QString("tab\tline\r\nend"), "tab\tline\r\nend"},
        {QString("x") + QChar(0xFFFE) + QChar(0xFFFF), "x  "},
        {QString("lone ") + QChar(0xD800) + "!", QString("lone ") + QChar(0xFFFD) + "!"},
        {QString::fromUtf8("Fax 📠 & more"), QString::fromUtf8("Fax 📠 &amp; more")},
    };
    for (const auto &c : cases) {
        const QString escaped = EWSXml::EscapeXml(c.in);
        EXPECT_EQ(escaped, c.out) << c.in.toStdString();
        // The envelope stays well-formed XML.
        EXPECT_FALSE(EWSXml::Parse("<a>" + escaped + "</a>").isNull()) << c.in.toStdString();
    }
}

// A depth that fits the limit parses; a very deep one yields a null document. IsError also treats
// the deep reply as an error, so a reply too deep to parse is never taken for success.
TEST(EWSXmlTest, ParseRefusesNestingDeeperThanTheLimit)
{
    const auto nested = [](int depth) {
        return QString("<e>").repeated(depth) + "<m:ResponseCode>NoError</m:ResponseCode>" +
               QString("</e>").repeated(depth);
    };
    // MaxDepth - 1 levels of <e> plus the ResponseCode element inside them nest exactly MaxDepth
    // deep, the deepest document accepted.
    EXPECT_FALSE(EWSXml::Parse(nested(EWSXml::MaxDepth - 1)).isNull());
    const QString deep = nested(100000);
    EXPECT_TRUE(EWSXml::Parse(deep).isNull());
    QString message;
    EXPECT_TRUE(TEWSConnection::IsError(deep, message));
}

// Format substitutes each placeholder, %s or %d, with the next argument in a single pass.
// Placeholder text inside an argument is not expanded again, %% becomes a literal %, and a
// placeholder with no argument left becomes empty.
TEST(EWSXmlTest, FormatSubstitutesUserTextOnce)
{
    // Text holding placeholders of its own must arrive as typed.
    EXPECT_EQ(EWSXml::Format("<a>%s</a><b>%s</b>", {"%s and %1", "x"}), QByteArray("<a>%s and %1</a><b>x</b>"));
    EXPECT_EQ(EWSXml::Format("%d%% of %s", {"50", "%d"}), QByteArray("50% of %d"));
    EXPECT_EQ(EWSXml::Format("<a>%s</a>", {}), QByteArray("<a></a>"));
}

// GetIdOnly(kind, id) builds a Get<kind> request with an IdOnly base shape and kind-named Shape
// and Ids elements around the given id. The result must equal Envelope applied to that operation,
// byte for byte.
TEST(EWSXmlTest, GetIdOnlyAsksForTheIdOfOneFolderOrItem)
{
    const struct
    {
        QByteArray kind;
        QByteArray id;
        QByteArray operation;
    } cases[] = {
        {"Folder", R"(<t:FolderId Id="f1" ChangeKey="c1"/>)",
         R"(<GetFolder xmlns="http://schemas.microsoft.com/exchange/services/2006/messages"><FolderShape>)"
         R"(<t:BaseShape>IdOnly</t:BaseShape></FolderShape><FolderIds><t:FolderId Id="f1" ChangeKey="c1"/>)"
         R"(</FolderIds></GetFolder>)"},
        {"Item", R"(<t:ItemId Id="i1" ChangeKey="c2"/>)",
         R"(<GetItem xmlns="http://schemas.microsoft.com/exchange/services/2006/messages"><ItemShape>)"
         R"(<t:BaseShape>IdOnly</t:BaseShape></ItemShape><ItemIds><t:ItemId Id="i1" ChangeKey="c2"/>)"
         R"(</ItemIds></GetItem>)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        EXPECT_EQ(EWSXml::GetIdOnly(c.kind, c.id), EWSXml::Envelope(c.operation));
    }
}

// The XML declaration and SOAP envelope opening that every reply built by Reply starts with, up to
// and including the Body element.
const char *const kEnvelopeStart = R"(<?xml version="1.0" encoding="utf-8"?><s:Envelope )"
                                   R"(xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>)";

QString Reply(const char *body) { return QString::fromUtf8(kEnvelopeStart) + body + "</s:Body></s:Envelope>"; }

// IsError always overwrites the message. On success it leaves the message empty. On failure the
// message is the MessageText if that is non-empty, otherwise the Violation text, otherwise the
// whole reply; empty or blank input gives an empty message. ResponseCode is found under any
// prefix, NoError matches in any case, and ErrorNameResolutionMultipleResults passes when
// prefixed. A reply without any ResponseCode is an error.
TEST(EWSXmlTest, IsErrorLooksAtTheFirstResponseCode)
{
    const QString whole = Reply("<m:R xmlns:m=\"m\"><m:ResponseCode>ErrorAccessDenied</m:ResponseCode></m:R>");
    const struct
    {
        QString reply;
        bool error;
        QString message;
    } cases[] = {
        {Reply("<m:R xmlns:m=\"m\"><m:ResponseCode>NoError</m:ResponseCode></m:R>"), false, ""},
        {Reply("<m:R xmlns:m=\"m\"><m:ResponseCode>noerror</m:ResponseCode></m:R>"), false, ""},
        {Reply("<m:R xmlns:m=\"m\"><m:ResponseCode>ErrorNameResolutionMultipleResults</m:ResponseCode>"
               "<m:MessageText>Multiple results were found.</m:MessageText></m:R>"),
         false, ""},
        {Reply("<m:R xmlns:m=\"m\"><m:MessageText>Access is denied.</m:MessageText>"
               "<m:ResponseCode>ErrorAccessDenied</m:ResponseCode></m:R>"),
         true, "Access is denied."},
        {Reply("<m:R xmlns:m=\"m\" xmlns:t=\"t\"><m:ResponseCode>ErrorSchemaValidation</m:ResponseCode>"
               "<m:MessageText></m:MessageText><t:Violation>Element Foo is invalid.</t:Violation></m:R>"),
         true, "Element Foo is invalid."},
        {whole, true, whole},
        // Only the first response message of a reply counts.
        {Reply("<m:R xmlns:m=\"m\"><m:ResponseCode>NoError</m:ResponseCode>"
               "<m:ResponseCode>ErrorItemNotFound</m:ResponseCode></m:R>"),
         false, ""},
        {Reply("<e:ResponseCode xmlns:e=\"e\">ErrorInvalidRequest</e:ResponseCode>"
               "<m:MessageText xmlns:m=\"m\">The request is invalid.</m:MessageText>"),
         true, "The request is invalid."},
        {Reply("<R xmlns=\"m\"><ResponseCode>NoError</ResponseCode></R>"), false, ""},
        // Without a prefix only NoError passes.
        {Reply("<R xmlns=\"m\"><ResponseCode>ErrorNameResolutionMultipleResults</ResponseCode></R>"), true,
         Reply("<R xmlns=\"m\"><ResponseCode>ErrorNameResolutionMultipleResults</ResponseCode></R>")},
        {Reply("<m:R xmlns:m=\"m\"/>"), true, Reply("<m:R xmlns:m=\"m\"/>")},
        {"   \r\n ", true, ""},
        {"", true, ""},
        {"not xml at all", true, "not xml at all"},
    };
    for (const auto &c : cases) {
        // The "stale" preset shows that IsError always replaces the caller's message, clearing it
        // on success.
        QString message = "stale";
        EXPECT_EQ(TEWSConnection::IsError(c.reply, message), c.error) << c.reply.toStdString();
        EXPECT_EQ(message, c.message) << c.reply.toStdString();
    }
}

// IsLastPageOfResponse reads IncludesLastItemInRange ignoring case and writes IndexedPagingOffset
// into offset, using 100 when the attribute is missing or not a number. HasNextPage, called with
// offset 0, answers yes only when a RootFolder exists, its range is not the last, and the new
// offset lies past 0. So an offset of "0" stops paging, and so does a reply with no RootFolder
// even though 100 is written.
TEST(EWSXmlTest, PagingFollowsTheRootFolder)
{
    const struct
    {
        const char *rootFolder;
        bool last;
        int offset;
        bool more;
    } cases[] = {
        {R"(<m:RootFolder IndexedPagingOffset="100" IncludesLastItemInRange="True"/>)", true, 100, false},
        {R"(<m:RootFolder IndexedPagingOffset="200" IncludesLastItemInRange="false"/>)", false, 200, true},
        {R"(<m:RootFolder IncludesLastItemInRange="false"/>)", false, 100, true},
        {R"(<m:RootFolder IndexedPagingOffset="many" IncludesLastItemInRange="false"/>)", false, 100, true},
        // A page that does not move forward would be asked for again and again.
        {R"(<m:RootFolder IndexedPagingOffset="0" IncludesLastItemInRange="false"/>)", false, 0, false},
        {"", false, 100, false},
    };
    for (const auto &c : cases) {
        // Reply takes a C string, so the fragment is joined as std::string first.
        const QString reply = Reply((std::string("<m:F xmlns:m=\"m\">") + c.rootFolder + "</m:F>").c_str());
        int offset = -1;
        EXPECT_EQ(TEWSConnection::IsLastPageOfResponse(reply, offset), c.last) << c.rootFolder;
        EXPECT_EQ(offset, c.offset) << c.rootFolder;
        offset = 0;
        EXPECT_EQ(TEWSConnection::HasNextPage(reply, offset), c.more) << c.rootFolder;
    }
}

// A quoted name followed by an address in angle brackets is split into name and address; a bare
// address or an address in brackets alone gives an empty name. Text not taken as one address goes
// whole into the name, XML-escaped, with the email left empty. That covers an eight-letter
// top-level domain, a list, and an unclosed bracket. The routing type is always empty.
TEST(EWSXmlTest, RecipientTextBecomesOneMailbox)
{
    const struct
    {
        const char *text;
        const char *name;
        const char *email;
    } cases[] = {
        {R"("Max Muster" <max.muster@example.org>)", "Max Muster", "max.muster@example.org"},
        {"max.muster@example.org", "", "max.muster@example.org"},
        // A hyphen in the domain must not cost the address.
        {R"("Fax Desk" <fax-desk@mail-gw.example-corp.com>)", "Fax Desk", "fax-desk@mail-gw.example-corp.com"},
        {"fax_desk.01@mail-gw.example.de", "", "fax_desk.01@mail-gw.example.de"},
        {"<fax@example.org>", "", "fax@example.org"},
        {R"("Müller & Söhne" <info@example.org>)", "Müller &amp; Söhne", "info@example.org"},
        {"someone@example.abcdefgh", "someone@example.abcdefgh", ""},
        {"a@example.org, b@example.org", "a@example.org, b@example.org", ""},
        {"Sales <sales", "Sales &lt;sales", ""},
    };
    for (const auto &c : cases) {
        const TMailAddress address = ParseMailAddress(QString::fromUtf8(c.text));
        EXPECT_EQ(address.fName, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(address.fEmail, QString::fromUtf8(c.email)) << c.text;
        EXPECT_TRUE(address.fRoutingType.isEmpty());
    }
    // The name is stored already escaped, so MailAddressToXml writes it as is and does not double
    // the &amp;. When the email is empty, the EmailAddress element is left out.
    EXPECT_EQ(MailAddressToXml(ParseMailAddress(R"("A & B" <ab@example.org>)")),
              QByteArray("<t:Mailbox><t:Name>A &amp; B</t:Name><t:EmailAddress>ab@example.org</t:EmailAddress>"
                         "</t:Mailbox>"));
    EXPECT_EQ(MailAddressToXml(ParseMailAddress("x@y, z")),
              QByteArray("<t:Mailbox><t:Name>x@y, z</t:Name></t:Mailbox>"));
}

// SetContent takes base64 text, and GetContent decodes it into a QBuffer, or returns null when the
// text is invalid or empty. ToString escapes the name and puts the content between single spaces
// on one line, so empty content leaves two spaces in a row.
TEST(EWSXmlTest, AttachmentContentRoundTripsAndBadBase64GivesNothing)
{
    QByteArray bytes;
    // 1024 bytes hold every byte value four times, so the round trip must be binary-exact, NUL and
    // high bytes included.
    for (int i = 0; i < 1024; ++i)
        bytes += static_cast<char>(i % 256);
    TAttachment attachment;
    attachment.SetName("a&b.bin");
    attachment.SetContent(bytes.toBase64());
    const std::unique_ptr<QBuffer> stream = attachment.GetContent();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->readAll(), bytes);
    EXPECT_TRUE(attachment.ToString().startsWith("<t:FileAttachment><t:Name>a&amp;b.bin</t:Name> <t:Content>"));
    EXPECT_FALSE(attachment.ToString().contains('\n'));

    attachment.SetContent("not*base64");
    EXPECT_FALSE(attachment.GetContent());
    attachment.SetContent({});
    EXPECT_FALSE(attachment.GetContent());
    EXPECT_EQ(attachment.ToString(), QByteArray("<t:FileAttachment><t:Name>a&amp;b.bin</t:Name>  </t:FileAttachment>"));
}

} // namespace
