/*
 * Tests the RTF reader that fills a QTextDocument. A parameterised table of small RTF snippets
 * fixes the plain text each must give, covering code pages, Unicode escapes with their fallbacks,
 * binary data, skipped destinations and broken input. Further tests cover refused input, merge
 * fields, tables, pictures, insertion at a cursor, and the separate documents for headers and
 * footers looked up through TRtfHeadersFooters. ReadText and PictureIn reduce a read document to
 * plain values the cases can compare.
 */
#include "documents/rtf/RtfReader.h"
#include "documents/rtf/RichTextProperty.h"
#include "documents/rtf/RtfHeadersFooters.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
// Joins block texts with '\n', so a paragraph break reads as '\n' while a line break inside a
// block stays U+2028 and a no-break space stays U+00A0.
QString ReadText(const QByteArray &rtf)
{
    QTextDocument document;
    QString error;
    EXPECT_TRUE(TRtfReader::Read(rtf, &document, &error)) << qPrintable(error);
    // Block texts keep line separators and no-break spaces that toPlainText() would change.
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks.join('\n');
}

// Returns the image resource named by the first image fragment in reading order, or a null image
// when the document holds none.
QImage PictureIn(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return document
                    .resource(QTextDocument::ImageResource, QUrl(it.fragment().charFormat().toImageFormat().name()))
                    .value<QImage>();
    return {};
}

struct TextCase
{
    const char *name;
    QByteArray rtf;
    const char *text; // UTF-8
};

class RtfReaderText : public ::testing::TestWithParam<TextCase>
{
};

// Compared as std::string so a failure prints both texts as UTF-8.
TEST_P(RtfReaderText, GivesTheText) { EXPECT_EQ(ReadText(GetParam().rtf).toStdString(), std::string(GetParam().text)); }

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RtfReaderText,
    ::testing::Values(
        TextCase{"hex_byte_in_cp1252", "{\\rtf1\\ansi\\ansicpg1252 K\\'e4se \\'80}", "Käse €"},
        TextCase{"hex_byte_in_font_charset",
                 "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 Arial CE;}}"
                 "\\f0 \\'e4 \\f1 \\'b3\\'f3d\\'9f}",
                 "ä łódź"},
        TextCase{"hex_byte_in_document_code_page", "{\\rtf1\\ansi\\ansicpg1251 \\'c4\\'e0}", "Да"},
        TextCase{"unicode_with_fallback", "{\\rtf1\\ansi \\u8364?5 \\u-3913?}", "€5 \uF0B7"},
        TextCase{"unicode_fallback_of_two", "{\\rtf1\\ansi\\uc2 \\u321\\'a3Lukasz \\uc0 \\u322 x}", "Łukasz łx"},
        TextCase{"unicode_fallback_as_hex_byte", "{\\rtf1\\ansi \\u20320\\'3f\\u22909\\'3fX}", "你好X"},
        TextCase{"uc_scoped_to_its_group", "{\\rtf1 {\\uc2 \\u1488??}\\u1489?x}", "אבx"},
        TextCase{"surrogate_pair", "{\\rtf1 \\u-10179?\\u-8704?}", "😀"},
        TextCase{"bin_bytes_are_not_text", "{\\rtf1 a{\\*\\blob\\bin5 }}{x}b}c}", "ac"},
        TextCase{"bin_outside_a_skipped_group", "{\\rtf1 a\\bin3 {}}b}", "ab"},
        TextCase{"skipped_destinations",
                 "{\\rtf1{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red1\\green2\\blue3;}"
                 "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Secret}{\\author Jo}}"
                 "{\\*\\generator Writer 1.0;}{\\*\\unknownthing {nested} text}"
                 "{\\header Page head}{\\footer Page foot}Body}",
                 "Body"},
        TextCase{
            "paragraphs_lines_tabs_and_symbols",
            "{\\rtf1 one\\par two\\line three\\tab four\\~five\\emdash\\ldblquote q\\rdblquote\\\r\nsix \\{\\}\\\\}",
            "one\ntwo\u2028three\tfour\u00a0five\u2014\u201cq\u201d\nsix {}\\"},
        TextCase{"unbalanced_braces_end_quietly", "{\\rtf1 {\\b open {\\i deeper", "open deeper"},
        TextCase{"extra_closing_brace_ends_the_document", "{\\rtf1 in}out", "in"},
        TextCase{"footer_word_outside_a_group_of_its_own", "{\\rtf\\*\\footer}\\*\\footer", ""},
        TextCase{"footer_word_in_the_document_group", "{\\rtf1 a \\*\\footer b}", "a b"},
        TextCase{"truncated_escape", "{\\rtf1 a\\'", "a"},
        TextCase{"control_bytes_are_dropped", "{\\rtf1 a\\'01\\'09b}", "a\tb"},
        TextCase{"hyperlink_field_keeps_its_result",
                 "{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"http://x.test/\"}}{\\fldrslt{\\ul site}}} end}",
                 "site end"}),
    [](const ::testing::TestParamInfo<TextCase> &param) { return std::string(param.param.name); });

// None of these inputs has a complete {\rtf opening; each must fail with a message and leave the
// document's earlier text in place.
TEST(RtfReader, RefusesDataThatIsNotRtf)
{
    QTextDocument document;
    document.setPlainText("kept");
    QString error;
    for (const QByteArray &data :
         {QByteArray(), QByteArray("plain words"), QByteArray("{\\rt"), QByteArray("\xff\xfe{")}) {
        error.clear();
        EXPECT_FALSE(TRtfReader::Read(data, &document, &error)) << data.constData();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(document.toPlainText(), "kept");
}

// The name comes from the field instruction without the \* MERGEFORMAT switch or padding, and it
// is set only on the result text, read from \'ab and \'bb as « and ». Runs outside the field carry
// an empty name.
TEST(RtfReader, MergeFieldBecomesACharacterProperty)
{
    QTextDocument document;
    ASSERT_TRUE(TRtfReader::Read("{\\rtf1 Hi {\\field{\\*\\fldinst { MERGEFIELD  SenderName \\\\* MERGEFORMAT}}"
                                 "{\\fldrslt {\\b \\'abSenderName\\'bb}}}!}",
                                 &document));
    const QTextBlock block = document.begin();
    QStringList fields;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        fields << it.fragment().charFormat().property(RichTextProperty::MergeFieldName).toString() + "=" +
                      it.fragment().text();
    EXPECT_EQ(fields.join('|'), QString::fromUtf8("=Hi |SenderName=«SenderName»|=!"));
}

// The first row declares two cells and the second three; the table gets 3 columns. A \par inside a
// cell splits it into two blocks, which selectedText() joins with U+2029.
TEST(RtfReader, TableCellsAndRows)
{
    QTextDocument document;
    ASSERT_TRUE(
        TRtfReader::Read("{\\rtf1 top\\par\\trowd\\cellx1000\\cellx2000 \\pard\\intbl a\\cell b\\cell\\row"
                         "\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl c\\cell d\\par e\\cell f\\cell\\row"
                         "\\pard after}",
                         &document));
    QTextTable *table = nullptr;
    // Stops at the first block inside a table; "top" and "after" must stay outside it.
    for (QTextBlock block = document.begin(); block.isValid() && !table; block = block.next())
        table = QTextCursor(block).currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 3);
    auto cellText = [table](int row, int column) {
        QTextCursor c = table->cellAt(row, column).firstCursorPosition();
        c.setPosition(table->cellAt(row, column).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return c.selectedText();
    };
    EXPECT_EQ(cellText(0, 0), "a");
    EXPECT_EQ(cellText(0, 1), "b");
    EXPECT_EQ(cellText(1, 0), "c");
    EXPECT_EQ(cellText(1, 1), QString("d") + QChar(QChar::ParagraphSeparator) + "e");
    EXPECT_EQ(cellText(1, 2), "f");
    EXPECT_TRUE(document.toPlainText().startsWith("top"));
    EXPECT_TRUE(document.toPlainText().endsWith("after"));
}

// Encodes the image in the named Qt format into memory, so a case can embed the bytes as hex or as
// raw \bin data.
QByteArray Encoded(const QImage &image, const char *format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

TEST(RtfReader, PicturesAreDecodedOrHeldByAPlaceholder)
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    // Kept as BMP so its 14-byte file header can be cut off for the \dibitmap case, which carries
    // only the bitmap header and pixels.
    const QByteArray bmp = Encoded(image, "BMP");
    struct Case
    {
        const char *name;
        QByteArray rtf;
        QSize size;
        bool red;
    } cases[] = {
        {"png as hex", "{\\rtf1 {\\pict\\pngblip " + Encoded(image, "PNG").toHex() + "}}", {6, 4}, true},
        {"jpeg as hex", "{\\rtf1 {\\pict\\jpegblip\r\n" + Encoded(image, "JPEG").toHex() + "}}", {6, 4}, true},
        {"png as bin",
         "{\\rtf1 {\\pict\\pngblip\\bin" + QByteArray::number(Encoded(image, "PNG").size()) + " " +
             Encoded(image, "PNG") + "}}",
         {6, 4},
         true},
        {"dib without its file header", "{\\rtf1 {\\pict\\dibitmap0 " + bmp.mid(14).toHex() + "}}", {6, 4}, true},
        {"png inside a shape picture",
         "{\\rtf1 {\\*\\shppict{\\pict\\pngblip " + Encoded(image, "PNG").toHex() +
             "}}{\\nonshppict{\\pict\\wmetafile8 0102}}}",
         {6, 4},
         true},
        {"metafile placeholder", "{\\rtf1 {\\pict\\wmetafile8\\picwgoal600\\pichgoal300 0100090000}}", {40, 20}, false},
        {"broken png", "{\\rtf1 {\\pict\\pngblip 89504e470d0a1a0aff}}", {32, 32}, false},
    };
    // Decoded pictures keep their 6 x 4 pixels. The metafile gets a placeholder sized from its
    // goal in twips, where 600 and 300 at 15 twips per pixel give 40 x 20. The unreadable PNG gets
    // a 32 x 32 placeholder. In the shape case, the PNG in \shppict is used, not the metafile in
    // \nonshppict.
    for (const Case &c : cases) {
        QTextDocument document;
        ASSERT_TRUE(TRtfReader::Read(c.rtf, &document)) << c.name;
        const QImage picture = PictureIn(document);
        ASSERT_FALSE(picture.isNull()) << c.name;
        EXPECT_EQ(picture.size(), c.size) << c.name;
        if (c.red) {
            // Only decoded pictures are checked for the red fill.
            EXPECT_GT(qRed(picture.pixel(1, 1)), 200) << c.name;
        }
    }
}

TEST(RtfReader, InsertsAtTheCursorWithoutClearing)
{
    QTextDocument document;
    document.setPlainText("Dear Sir,\nregards");
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    // Insert adds the RTF body at the cursor without clearing the text already there, and the bold
    // group keeps its weight.
    ASSERT_TRUE(TRtfReader::Insert("{\\rtf1 {\\b Jane Doe}\\par Sales}", cursor));
    EXPECT_EQ(document.toPlainText(), "Dear Sir,\nregards\nJane Doe\nSales");
    const QTextBlock signature = document.findBlockByNumber(2);
    EXPECT_EQ(signature.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    // characterCount() includes the final paragraph separator, so characterCount() - 1 is the last
    // position: the cursor ends after the inserted text.
    EXPECT_EQ(cursor.position(), document.characterCount() - 1);
}

QString PartText(const QTextDocument &document, const QString &kind)
{
    const QTextDocument *part = TRtfHeadersFooters::Find(document, kind);
    return part ? part->toPlainText() : QStringLiteral("<none>");
}

// Headers and footers as other writers place them: after the section set-up, with their own
// paragraph marks, fonts from the document's table, and fields.
TEST(RtfReader, HeadersAndFootersAreKeptApartFromTheBody)
{
    QTextDocument document;
    // Font f1 declares \fcharset238, a central European code page, so \'a3\'f3\'9f read as Łódź,
    // not as code page 1252 characters; the PAGE field keeps its result 1.
    ASSERT_TRUE(TRtfReader::Read("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 Arial CE;}}"
                                 "{\\colortbl;\\red0\\green0\\blue255;}\\titlepg\\facingp"
                                 "{\\header \\pard\\plain\\qr {\\f1\\cf1 \\'a3\\'f3d\\'9f} "
                                 "{\\field{\\*\\fldinst { PAGE }}{\\fldrslt 1}}\\par}"
                                 "{\\footer \\pard\\plain old foot\\par}"
                                 "{\\headerf \\pard First{\\header nested}\\par}"
                                 "{\\footerr \\pard\\plain right {\\b foot}\\par}"
                                 "{\\*\\footerl \\pard\\plain left \\u8364?\\par}"
                                 "{\\footer \\pard\\plain new foot\\par}"
                                 "\\pard\\plain Body {\\b text}\\par}",
                                 &document));
    // No header or footer text reaches the body.
    EXPECT_EQ(document.toPlainText(), "Body text\n");
    // A paragraph mark ends a header's last paragraph, as in the body.
    EXPECT_EQ(PartText(document, "header"), QString::fromUtf8("Łódź 1\n"));
    EXPECT_EQ(PartText(document, "headerf"), "First\n") << "a header inside a header is not read";
    EXPECT_EQ(PartText(document, "footer"), "new foot\n") << "a later footer replaces an earlier";
    EXPECT_EQ(PartText(document, "footerl"), QString::fromUtf8("left €\n"));
    EXPECT_EQ(PartText(document, "footerr"), "right foot\n");
    EXPECT_EQ(PartText(document, "headerl"), "<none>");

    const QTextDocument *header = TRtfHeadersFooters::Find(document, "header");
    ASSERT_NE(header, nullptr);
    const QTextCharFormat city = header->begin().begin().fragment().charFormat();
    // \cf1 picks entry 1 of the colour table; entry 0 is the empty one before the first semicolon.
    EXPECT_EQ(city.foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(city.fontFamilies().toStringList().value(0), "Arial CE");
    // \qr at the start of the header gives the part's first block right alignment.
    EXPECT_EQ(header->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // Reading another document drops them.
    ASSERT_TRUE(TRtfReader::Read("{\\rtf1 plain}", &document));
    // Kinds() lists each part kind; after the second read none may remain.
    for (const QString &kind : TRtfHeadersFooters::Kinds())
        EXPECT_EQ(TRtfHeadersFooters::Find(document, kind), nullptr) << qPrintable(kind);
}

// Inserting a signature takes its body only: the host's page set-up stays as it is.
TEST(RtfReader, InsertingLeavesHeadersAndFootersOut)
{
    QTextDocument document;
    document.setPlainText("Dear Sir,");
    // Ensure gives the host's header part as a document that a cursor can write into.
    QTextCursor(TRtfHeadersFooters::Ensure(&document, "header")).insertText("host header");
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    ASSERT_TRUE(TRtfReader::Insert("{\\rtf1 {\\header signature header\\par}{\\footer foot} Jane}", cursor));
    // Only " Jane" is added; both the header and the footer groups are dropped.
    EXPECT_EQ(document.toPlainText(), "Dear Sir, Jane");
    EXPECT_EQ(PartText(document, "header"), "host header");
    EXPECT_EQ(PartText(document, "footer"), "<none>");
}

TEST(RtfReader, DeepNestingDoesNotExhaustTheReader)
{
    QByteArray rtf = "{\\rtf1 a";
    // 200000 nested groups around one letter; the read must still succeed and keep the text before
    // them.
    rtf += QByteArray(200000, '{');
    rtf += "x";
    rtf += QByteArray(200000, '}');
    rtf += "b}";
    QTextDocument document;
    ASSERT_TRUE(TRtfReader::Read(rtf, &document));
    EXPECT_TRUE(document.toPlainText().startsWith("a"));

    // The same inside a header, whose reader starts below the groups around it.
    QByteArray inHeader = "{\\rtf1 {\\header h";
    inHeader += QByteArray(200000, '{');
    inHeader += "x";
    inHeader += QByteArray(200000, '}');
    inHeader += "} b}";
    // Here the deep nesting starts inside the header's group, which is itself inside the document
    // group.
    ASSERT_TRUE(TRtfReader::Read(inHeader, &document));
    EXPECT_TRUE(PartText(document, "header").startsWith("h"));
}
} // namespace
