/*
 * Checks that the RTF writer and reader agree. Each case builds a QTextDocument through a cursor,
 * writes it to RTF, reads it back and compares a textual description of both documents, then
 * writes and reads again to show nothing drifts. Describe is the shared yardstick. It lists each
 * block's table position, paragraph format and list and every run's formats, then document
 * variables, then each header or footer part described the same way. Two more tests check the
 * written bytes for non-Latin text and pass a letter to the external unrtf tool.
 */
#include "documents/rtf/RichTextProperty.h"
#include "documents/rtf/RtfHeadersFooters.h"
#include "documents/rtf/RtfReader.h"
#include "documents/rtf/RtfWriter.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <functional>

#include <gtest/gtest.h>

namespace {
// What a reader must keep of a document, one line per block: table place, alignment, indents,
// list, then each run with its formats.
QString Describe(const QTextDocument &document)
{
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString line;
        QTextCursor at(block);
        // A block inside a table is prefixed with its cell and the table's size, so a lost row or
        // column changes every line of that table.
        if (QTextTable *table = at.currentTable()) {
            const QTextTableCell cell = table->cellAt(block.position());
            line += QStringLiteral("[cell %1,%2 of %3x%4] ")
                        .arg(cell.row())
                        .arg(cell.column())
                        .arg(table->rows())
                        .arg(table->columns());
        }
        const QTextBlockFormat bf = block.blockFormat();
        // Only horizontal alignment, left margin, first-line indent and space after are compared;
        // other block properties are not checked.
        line += QStringLiteral("align=%1 li=%2 fi=%3 sa=%4 ")
                    .arg(int(bf.alignment() & Qt::AlignHorizontal_Mask))
                    .arg(bf.leftMargin())
                    .arg(bf.textIndent())
                    .arg(bf.bottomMargin());
        if (QTextList *list = block.textList())
            line += QStringLiteral("list=%1/%2 ").arg(int(list->format().style())).arg(list->format().indent());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                const QTextImageFormat image = f.toImageFormat();
                const QImage picture =
                    document.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
                // An image is described by its pixel size, its shown size and the colour of pixel
                // (1,1) in hex; a missing resource gives 0x0 and an empty colour.
                line += QStringLiteral("<image %1x%2 shown %3x%4 pixel %5>")
                            .arg(picture.width())
                            .arg(picture.height())
                            .arg(image.width())
                            .arg(image.height())
                            .arg(picture.isNull() ? QString() : QString::number(picture.pixel(1, 1), 16));
                continue;
            }
            QStringList flags;
            if (f.fontWeight() >= QFont::Bold)
                flags << "b";
            if (f.fontItalic())
                flags << "i";
            if (f.fontUnderline())
                flags << "ul";
            if (f.fontStrikeOut())
                flags << "strike";
            // Size, family and colours are listed only when set, so a run that never had them
            // shows no defaults.
            if (f.fontPointSize() > 0)
                flags << QStringLiteral("pt%1").arg(f.fontPointSize());
            if (!f.fontFamilies().toStringList().isEmpty())
                flags << f.fontFamilies().toStringList().first();
            // hasProperty separates an explicit colour from the default, which foreground() alone
            // would not show.
            if (f.hasProperty(QTextFormat::ForegroundBrush))
                flags << "fg" + f.foreground().color().name();
            if (f.hasProperty(QTextFormat::BackgroundBrush))
                flags << "bg" + f.background().color().name();
            if (f.hasProperty(RichTextProperty::MergeFieldName))
                flags << "field:" + f.property(RichTextProperty::MergeFieldName).toString();
            if (f.isAnchor())
                flags << "href:" + f.anchorHref();
            line += "{" + flags.join(',') + "}" + it.fragment().text();
        }
        lines << line;
    }
    // QVariantMap iterates in key order, so the insertion order of variables does not matter.
    const QVariantMap variables = RichTextProperty::DocumentVariablesOf(document);
    for (auto it = variables.constBegin(); it != variables.constEnd(); ++it)
        lines << "[variable " + it.key() + "=" + it.value().toString() + "]";
    for (const QString &kind : TRtfHeadersFooters::Kinds())
        if (const QTextDocument *part = TRtfHeadersFooters::Find(document, kind))
            lines << "[" + kind + "]" << Describe(*part);
    return lines.join('\n');
}

// Builds a character format from a lambda, so each run and its format fit in one insertText call.
QTextCharFormat Format(const std::function<void(QTextCharFormat &)> &set)
{
    QTextCharFormat format;
    set(format);
    return format;
}

struct RoundTripCase
{
    const char *name;
    // Fills an empty document through a cursor placed at its start.
    std::function<void(QTextCursor &)> build;
};

std::vector<RoundTripCase> Cases()
{
    return {
        {"character formats",
         [](QTextCursor &c) {
             c.insertText("plain ");
             c.insertText("bold", Format([](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); }));
             c.insertText("italic", Format([](QTextCharFormat &f) { f.setFontItalic(true); }));
             c.insertText("under", Format([](QTextCharFormat &f) { f.setFontUnderline(true); }));
             c.insertText("struck", Format([](QTextCharFormat &f) { f.setFontStrikeOut(true); }));
             // A fractional size checks that half points survive.
             c.insertText("big", Format([](QTextCharFormat &f) { f.setFontPointSize(17.5); }));
             c.insertText("serif", Format([](QTextCharFormat &f) { f.setFontFamilies({"DejaVu Serif"}); }));
             c.insertText("red", Format([](QTextCharFormat &f) { f.setForeground(QColor(200, 10, 20)); }));
             c.insertText("marked", Format([](QTextCharFormat &f) { f.setBackground(QColor(255, 255, 0)); }));
         }},
        {"paragraphs",
         [](QTextCursor &c) {
             QTextBlockFormat centred;
             centred.setAlignment(Qt::AlignHCenter);
             c.setBlockFormat(centred);
             c.insertText("centred");
             QTextBlockFormat indented;
             indented.setAlignment(Qt::AlignRight);
             indented.setLeftMargin(40);
             // A negative first-line indent under the 40-unit left margin gives a hanging indent.
             indented.setTextIndent(-20);
             indented.setBottomMargin(8);
             c.insertBlock(indented);
             c.insertText("right\twith tab");
             QTextBlockFormat justified;
             justified.setAlignment(Qt::AlignJustify);
             c.insertBlock(justified);
             // U+2028 breaks the line inside the block instead of starting a paragraph.
             c.insertText(QString("line one") + QChar(0x2028) + "line two");
             c.insertBlock(QTextBlockFormat());
             // Two insertBlock calls in a row leave an empty paragraph between them.
             c.insertBlock(QTextBlockFormat());
             // Braces and the backslash must be escaped on writing and restored on reading.
             c.insertText("after an empty paragraph {braces} and \\backslash");
         }},
        {"lists with levels",
         [](QTextCursor &c) {
             c.insertText("before");
             c.insertBlock();
             QTextListFormat bullets;
             bullets.setStyle(QTextListFormat::ListDisc);
             bullets.setIndent(1);
             // insertList starts a new block as the first item; later insertBlock calls add items
             // to the same list.
             c.insertList(bullets);
             c.insertText("first");
             c.insertBlock();
             c.insertText("second");
             c.insertBlock();
             QTextListFormat numbers;
             numbers.setStyle(QTextListFormat::ListDecimal);
             numbers.setIndent(2);
             // createList turns the current block into a second list with another style and a
             // deeper indent.
             c.createList(numbers);
             c.insertText("nested one");
             c.insertBlock();
             c.insertText("nested two");
         }},
        {"table",
         [](QTextCursor &c) {
             c.insertText("above");
             QTextTable *table = c.insertTable(2, 3);
             for (int row = 0; row < 2; ++row)
                 for (int column = 0; column < 3; ++column) {
                     QTextCursor cell = table->cellAt(row, column).firstCursorPosition();
                     cell.insertText(QStringLiteral("r%1c%2").arg(row).arg(column));
                 }
             // insertTable leaves c inside the first cell, so a separate cursor at the end places
             // "below" after the table.
             QTextCursor end(c.document());
             end.movePosition(QTextCursor::End);
             end.insertText("below");
         }},
        {"png picture",
         [](QTextCursor &c) {
             QImage image(7, 5, QImage::Format_RGB32);
             image.fill(QColor(10, 120, 240));
             c.document()->addResource(QTextDocument::ImageResource, QUrl("mem://picture"), image);
             c.insertText("see ");
             QTextImageFormat format;
             format.setName("mem://picture");
             // The shown size is twice the 7 x 5 pixels, so Describe notices if the writer keeps
             // only one of the two sizes.
             format.setWidth(14);
             format.setHeight(10);
             c.insertImage(format);
             c.insertText(" here");
         }},
        {"merge field and hyperlink",
         [](QTextCursor &c) {
             c.insertText("Dear ");
             c.insertText("signature", Format([](QTextCharFormat &f) {
                              f.setProperty(RichTextProperty::MergeFieldName, QString("signature"));
                          }));
             c.insertText(", see ");
             c.insertText("our page", Format([](QTextCharFormat &f) {
                              f.setAnchor(true);
                              // The href holds ?, & and =, which must survive as they are.
                              f.setAnchorHref("https://example.org/a?b=1&c=2");
                          }));
         }},
        {"headers and footers",
         [](QTextCursor &c) {
             c.insertText("body");
             QTextCursor header(TRtfHeadersFooters::Ensure(c.document(), "header"));
             QTextBlockFormat right;
             right.setAlignment(Qt::AlignRight);
             header.setBlockFormat(right);
             header.insertText("Acme ", Format([](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); }));
             header.insertText("SenderName", Format([](QTextCharFormat &f) {
                                   f.setProperty(RichTextProperty::MergeFieldName, QString("SenderName"));
                               }));
             header.insertBlock();
             header.insertText(QString::fromUtf8("Łódź €"),
                               Format([](QTextCharFormat &f) { f.setForeground(QColor(0, 128, 0)); }));
             QTextCursor first(TRtfHeadersFooters::Ensure(c.document(), "headerf"));
             first.insertText("first page only");
             QTextCursor footer(TRtfHeadersFooters::Ensure(c.document(), "footer"));
             QImage image(4, 3, QImage::Format_RGB32);
             image.fill(QColor(250, 20, 20));
             // The logo resource is added to the footer part's own document, where its image
             // fragment is looked up.
             footer.document()->addResource(QTextDocument::ImageResource, QUrl("mem://logo"), image);
             QTextImageFormat logo;
             logo.setName("mem://logo");
             logo.setWidth(8);
             logo.setHeight(6);
             footer.insertImage(logo);
             footer.insertText(" page foot");
             QTextCursor left(TRtfHeadersFooters::Ensure(c.document(), "footerl"));
             QTextListFormat bullets;
             bullets.setStyle(QTextListFormat::ListDisc);
             bullets.setIndent(1);
             left.insertList(bullets);
             left.insertText("left pages");
         }},
        {"document variables",
         [](QTextCursor &c) {
             c.insertText("body");
             RichTextProperty::SetDocumentVariable(c.document(), "Databases", "DATA,LOOP10,LOOP100");
             // Braces, a backslash and non-Latin characters in a value test escaping outside the
             // body text.
             RichTextProperty::SetDocumentVariable(c.document(), "Owner", QString::fromUtf8("Łukasz {x} \\ €"));
         }},
        {"euro and non-Latin text",
         [](QTextCursor &c) {
             // Mixes several scripts, a character outside the 16-bit range, and a no-break space.
             c.insertText(QString::fromUtf8("5 € für Łukasz Żółć, Ελληνικά, Русский, 日本語, 😀, ä\u00a0ß"));
         }},
    };
}

class RtfRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(RtfRoundTrip, ReadingWhatWasWrittenGivesTheSameDocument)
{
    QTextDocument original;
    QTextCursor cursor(&original);
    GetParam().build(cursor);

    const QByteArray rtf = TRtfWriter::Write(original);
    // Every byte must be below 0x80, so any non-ASCII text has to be written as escapes.
    for (const char byte : rtf)
        ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << "RTF must be 7-bit";

    QTextDocument read;
    QString error;
    ASSERT_TRUE(TRtfReader::Read(rtf, &read, &error)) << qPrintable(error);
    EXPECT_EQ(Describe(read).toStdString(), Describe(original).toStdString()) << rtf.constData();

    // A second pass must not drift.
    QTextDocument again;
    // The second read is compared with the first one, not with the original: each write and read
    // after the first must give the same result again.
    ASSERT_TRUE(TRtfReader::Read(TRtfWriter::Write(read), &again));
    EXPECT_EQ(Describe(again).toStdString(), Describe(read).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Documents, RtfRoundTrip, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RoundTripCase> &param) {
                             std::string name;
                             // Test names allow only letters, digits and underscores, so "euro and
                             // non-Latin text" becomes "euro_and_non_Latin_text".
                             for (const char ch : std::string(param.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(RtfWriter, NonLatinTextIsWrittenAsUnicodeWithACodePageFallback)
{
    QTextDocument document;
    document.setPlainText(QString::fromUtf8("€Łx"));
    const QByteArray rtf = TRtfWriter::Write(document);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252")) << rtf.constData();
    // € is U+20AC, 8364, with its code page 1252 byte 0x80 as the fallback; Ł has no byte there,
    // so its fallback is '?', written \'3f, while x stays plain.
    EXPECT_TRUE(rtf.contains("\\u8364\\'80")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\u321\\'3fx")) << rtf.constData();
}

// An outside reader sees the text we wrote.
TEST(RtfWriter, UnrtfReadsOurText)
{
    QTextDocument document;
    QTextCursor c(&document);
    c.insertText(QString::fromUtf8("Angebot für Łukasz: 5 € "));
    c.insertText("bold", Format([](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); }));
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    c.insertList(bullets);
    c.insertText("listed item");
    QTextTable *table = c.insertTable(1, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText("left cell");
    table->cellAt(0, 1).firstCursorPosition().insertText("right cell");

    QTemporaryDir dir;
    const QString path = dir.filePath("letter.rtf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TRtfWriter::Write(document));
    file.close();

    QProcess unrtf;
    // Its HTML output, unlike its text output, keeps characters beyond Latin-1.
    unrtf.start("unrtf", {"--html", path});
    ASSERT_TRUE(unrtf.waitForFinished(30000));
    ASSERT_EQ(unrtf.exitCode(), 0) << unrtf.readAllStandardError().constData();
    QTextDocument html;
    // The HTML is read as UTF-8 and reduced to plain text, so the checks ignore markup.
    html.setHtml(QString::fromUtf8(unrtf.readAllStandardOutput()));
    const QString text = html.toPlainText();
    for (const char *expected : {"Angebot für Łukasz: 5 €", "bold", "listed item", "left cell", "right cell"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << qPrintable(text);
}
} // namespace
