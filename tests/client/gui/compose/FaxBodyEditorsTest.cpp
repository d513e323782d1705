/*
 * Tests TFaxBodyEditors, which switches a fax body between a plain memo panel and a rich-text
 * panel. Panels builds the two panels the way the compose window lays them out, with the plain one
 * showing, and the editors object is given the panels and both editors. ApplyBodyTextStyle(1)
 * moves to rich text and (0) back to plain. Text equal to the placeholder, in any letter case,
 * counts as no text. The last two tests check the static PlainText conversion, and that a picture
 * alone counts as a body and is written as RTF that TRtfReader reads back.
 */
#include "client/gui/compose/FaxBodyEditors.h"
#include "documents/rtf/RtfReader.h"
#include "tests/common/TestSupport.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
// Passed to both ApplyBodyTextStyle and RichEmpty. Memo text equal to it, upper case included,
// turns into an empty rich body.
const QString kPlaceholder = "Enter your text here";

// The body panels as the compose window lays them out, the plain one showing.
struct Panels
{
    // Every widget is parented to window, so all of them go when window does. richPanel starts
    // hidden, so the plain panel is the one showing.
    Panels()
    {
        auto *layout = new QVBoxLayout(&window);
        plainPanel = new QWidget(&window);
        memo = new QPlainTextEdit(plainPanel);
        richPanel = new QWidget(&window);
        rich = new QTextEdit(richPanel);
        layout->addWidget(plainPanel);
        layout->addWidget(richPanel);
        richPanel->hide();
    }
    QWidget window;
    QWidget *plainPanel, *richPanel;
    QPlainTextEdit *memo;
    QTextEdit *rich;
};
} // namespace

TEST(FaxBodyEditors, SwitchingStylesKeepsTheText)
{
    struct Case
    {
        const char *name;
        QString memoText;
        QString richBack; // memo after rich and back to plain
    } cases[] = {
        {"typed text", "Dear Sir,\nthe offer.", "Dear Sir,\nthe offer."},
        {"nothing typed", "", ""},
        {"only the placeholder", kPlaceholder, ""},
        {"placeholder in other case", kPlaceholder.toUpper(), ""},
    };
    for (const Case &c : cases) {
        Panels p;
        TFaxBodyEditors editors(p.plainPanel, p.memo, p.richPanel, p.rich);
        p.memo->setPlainText(c.memoText);
        // Style 1 is rich text. The memo's text is carried over, and the placeholder cases arrive
        // as an empty rich body.
        editors.ApplyBodyTextStyle(1, kPlaceholder);
        EXPECT_TRUE(editors.RichShowing()) << c.name;
        EXPECT_TRUE(p.plainPanel->isHidden()) << c.name;
        EXPECT_EQ(p.rich->toPlainText(), c.richBack) << c.name;
        EXPECT_EQ(editors.RichEmpty(kPlaceholder), c.richBack.isEmpty()) << c.name;
        // applying the same style again changes nothing
        p.rich->moveCursor(QTextCursor::End);
        p.rich->insertPlainText(" ");
        editors.ApplyBodyTextStyle(1, kPlaceholder);
        EXPECT_EQ(p.rich->toPlainText(), c.richBack + " ") << c.name;
        editors.ApplyBodyTextStyle(0, kPlaceholder);
        EXPECT_FALSE(editors.RichShowing()) << c.name;
        // For the empty cases the rich editor holds only the typed space, yet the memo comes back
        // empty. For the others the space is kept.
        EXPECT_EQ(p.memo->toPlainText(), c.richBack.isEmpty() ? QString() : c.richBack + " ") << c.name;
    }
}

TEST(FaxBodyEditors, FormattingIsLostOnTheWayToPlainText)
{
    Panels p;
    TFaxBodyEditors editors(p.plainPanel, p.memo, p.richPanel, p.rich);
    editors.ApplyBodyTextStyle(1, kPlaceholder);
    QTextCursor cursor(p.rich->document());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText("Bold", bold);
    cursor.insertText(" plain");
    editors.ApplyBodyTextStyle(0, kPlaceholder);
    // Only the characters survive the switch; the bold weight is dropped.
    EXPECT_EQ(p.memo->toPlainText(), "Bold plain");
}

TEST(FaxBodyEditors, PlainTextDropsPicturesAndEndsLinesWithCrLf)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    document.addResource(QTextDocument::ImageResource, QUrl("mem://p"), QImage(4, 4, QImage::Format_RGB32));
    cursor.insertText("one");
    QTextImageFormat picture;
    picture.setName("mem://p");
    cursor.insertImage(picture);
    // A line separator inside a block and a new block both become \r\n. The picture between "one"
    // and the separator leaves nothing behind.
    cursor.insertText(QString(QChar::LineSeparator) + "two");
    cursor.insertBlock();
    cursor.insertText("three");
    EXPECT_EQ(TFaxBodyEditors::PlainText(document), "one\r\ntwo\r\nthree");
}

TEST(FaxBodyEditors, APictureAloneIsABodyAndIsWritten)
{
    Panels p;
    TFaxBodyEditors editors(p.plainPanel, p.memo, p.richPanel, p.rich);
    editors.ApplyBodyTextStyle(1, kPlaceholder);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    p.rich->document()->addResource(QTextDocument::ImageResource, QUrl("mem://p"), image);
    QTextImageFormat picture;
    picture.setName("mem://p");
    p.rich->textCursor().insertImage(picture);
    // The rich editor holds no characters, but the picture alone keeps it from counting as empty.
    EXPECT_FALSE(editors.RichEmpty(kPlaceholder));

    QTemporaryDir dir;
    ASSERT_TRUE(editors.WriteRichBody(dir.filePath("outBody.rtf")));
    QTextDocument read;
    ASSERT_TRUE(TRtfReader::Read(qvtest::readFile(dir.filePath("outBody.rtf")), &read));
    // Read back, the body is the single object replacement character that stands for the picture.
    EXPECT_EQ(read.toPlainText(), QString(QChar::ObjectReplacementCharacter));
    // Writing into a folder that does not exist reports failure.
    EXPECT_FALSE(editors.WriteRichBody(dir.filePath("missing/folder/outBody.rtf")));
}
