/*
 * Runs the same compose-and-send scenario once for each body style. Parameter 0 must show the
 * plain editor and 1 the rich editor. The delivered mail is handed to a Python inspection script,
 * and its JSON output is parsed into a fax order. For style 0 the typed lines must be the order's
 * body text. For style 1 the body must instead name an RTF attachment whose plain text equals the
 * typed lines.
 */
#include "documents/rtf/RtfReader.h"
#include "tests/client/e2e/ComposeSmtpFixture.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

// The body typed in either body editor reaches the mail sent through a real SMTP server: inside
// the fax order text (plain style) or as the attached RTF document the order names (rich style).
class ComposeBodyStyleTest : public ComposeSmtpFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P(ComposeBodyStyleTest, TypedBodyReachesTheMail)
{
    const int style = GetParam();
    // Set before the form is opened; the visibility checks below confirm that only the matching
    // editor is shown.
    SetFaxBodyTextStyle(style);
    ASSERT_NO_FATAL_FAILURE(openNewFax());
    auto *recipients = form->findChild<QLineEdit *>("txtFaxNr");
    recipients->setFocus();
    QTest::keyClicks(recipients, "030 123");
    QTest::keyClick(recipients, Qt::Key_Return);
    form->findChild<QLineEdit *>("TxtSubject")->setText("Offer");

    auto *memo = form->findChild<QPlainTextEdit *>("UmTxtFax");
    auto *rich = form->findChild<QTextEdit *>("RETxtFax");
    ASSERT_EQ(memo->isVisible(), style == 0);
    ASSERT_EQ(rich->isVisible(), style == 1);
    // The cast gives both branches of the conditional a common QWidget type.
    QWidget *editor = style == 0 ? static_cast<QWidget *>(memo) : rich;
    editor->setFocus();
    QTest::keyClicks(editor, "Dear Mr Miller,");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "here is our offer.");

    ASSERT_EQ(form->SendFax(), TFaxSendOutcome::Sent) << host.balloons.value(0).join(" | ").toStdString();
    // Runs pending deleteLater calls so the form's own teardown finishes before the mailbox is
    // examined.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(deliveredMessages().size(), 1);
    const QString saved = m_sandbox->path("saved");
    QDir().mkpath(saved);
    QProcess python;
    python.start("/usr/bin/python3",
                 {qvtest::sourcePath("tests/peers/mail_inspect.py"), deliveredMessages().first(), saved});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QJsonObject message = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    const QJsonArray parts = message["parts"].toArray();
    const QJsonObject text = parts.isEmpty() ? message : parts[0].toObject();
    TFaxMessageConverter order;
    // Turning CRLF into LF first, then every LF into CRLF, makes all line ends CRLF whatever the
    // mail used: a CRLF b LF c becomes a CRLF b CRLF c, never CR CR LF.
    order.Parse(text["text"].toString().replace("\r\n", "\n").replace("\n", "\r\n"));

    const QString typed = "Dear Mr Miller,\nhere is our offer.";
    if (style == 0) {
        EXPECT_EQ(order.bodytext.replace("\r\n", "\n"), typed);
        return;
    }
    // In rich style the order's body carries the attachment's file name rather than the text.
    EXPECT_EQ(order.bodytext, "outBody.rtf");
    QStringList names;
    for (const QJsonValue part : parts)
        names << part.toObject()["filename"].toString();
    EXPECT_EQ(names.count("outBody.rtf"), 1) << names.join(',').toStdString();
    QTextDocument body;
    // The Return typed in the rich editor becomes a paragraph break, which toPlainText renders as
    // one newline, so the same expected string serves both styles.
    ASSERT_TRUE(TRtfReader::Read(qvtest::readFile(QDir(saved).filePath("outBody.rtf")), &body));
    EXPECT_EQ(body.toPlainText(), typed);
}

INSTANTIATE_TEST_SUITE_P(BodyStyles, ComposeBodyStyleTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &param) {
                             // Gives the instances readable names instead of numeric indices.
                             return std::string(param.param == 0 ? "Plain" : "Rich");
                         });
