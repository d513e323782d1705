/*
 * Drives a new fax window through its real widgets and checks what the SMTP server received. The
 * first test enters two numbers, each committed with Return, and sends through SendFax. It then
 * checks the RCPT line, the subject and the parsed fax order. The second test checks that typing a
 * number alone enables Send and that a single mouse click sends. Both flush deferred deletions so
 * the QPointer to the form reads null once the form has closed itself after sending.
 */
#include "tests/client/e2e/ComposeSmtpFixture.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

// A fax composed in the window travels through the SMTP transport to a real SMTP server.
using ComposeSmtpTest = ComposeSmtpFixture;

TEST_F(ComposeSmtpTest, ComposedFaxReachesTheServer)
{
    ASSERT_NO_FATAL_FAILURE(openNewFax());
    auto *recipients = form->findChild<QLineEdit *>("txtFaxNr");
    recipients->setFocus();
    // Each Return commits the typed text as one recipient, giving two entries that the order later
    // lists joined by a semicolon.
    for (const char *entry : {"030 123", "040 456"}) {
        QTest::keyClicks(recipients, entry);
        QTest::keyClick(recipients, Qt::Key_Return);
    }
    form->findChild<QLineEdit *>("TxtSubject")->setText("Offer for Müller");
    form->findChild<QPlainTextEdit *>("UmTxtFax")->setPlainText("Dear Mr Müller,\nhere is our offer.");

    // On failure the first balloon's lines are printed to show why sending was refused.
    ASSERT_EQ(form->SendFax(), TFaxSendOutcome::Sent) << host.balloons.value(0).join(" | ").toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    // A successful send must not have raised any dialog.
    EXPECT_TRUE(presenter.shown.isEmpty());

    // Both numbers share one RCPT whose local part is the quoted, semicolon-joined list, so a
    // single message is delivered.
    EXPECT_EQ(rcptLines(), QStringList{"RCPT TO:<\"030 123; 040 456\"@fax.example.test>"});
    ASSERT_EQ(deliveredMessages().size(), 1);
    const QJsonObject message = inspect(deliveredMessages().first());
    EXPECT_EQ(message["headers"].toObject()["Subject"].toString(), "Offer for Müller");
    const QJsonArray parts = message["parts"].toArray();
    const QJsonObject text = parts.isEmpty() ? message : parts[0].toObject();
    TFaxMessageConverter order;
    // Same line-end normalisation as the body-style test, so the order parser always sees CRLF.
    order.Parse(text["text"].toString().replace("\r\n", "\n").replace("\n", "\r\n"));
    EXPECT_EQ(order.faxnumber, "030 123; 040 456");
    EXPECT_EQ(order.recipients, ",030 123,,;,040 456,,");
    EXPECT_EQ(order.bodytext.replace("\r\n", "\n"), "Dear Mr Müller,\nhere is our offer.");
    EXPECT_TRUE(order.SenderID.contains("sender@example.test")) << order.SenderID.toStdString();
}

// A number typed into "Fax to" enables Send at once: one click on the button sends, with the focus
// still in the edit.
TEST_F(ComposeSmtpTest, TypedNumberAndOneClickOnSendSends)
{
    ASSERT_NO_FATAL_FAILURE(openNewFax());
    auto *recipients = form->findChild<QLineEdit *>("txtFaxNr");
    auto *send = form->findChild<QAbstractButton *>("btnSend");
    ASSERT_TRUE(recipients && send);
    recipients->setFocus();
    EXPECT_FALSE(send->isEnabled());
    QTest::keyClicks(recipients, "030 123");
    // Send must become enabled while the focus is still in the edit, with no Return and without
    // leaving the field.
    EXPECT_TRUE(recipients->hasFocus());
    EXPECT_TRUE(send->isEnabled());

    QTest::mouseClick(send, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull()) << host.balloons.value(0).join(" | ").toStdString();
    EXPECT_TRUE(presenter.shown.isEmpty());
    ASSERT_EQ(deliveredMessages().size(), 1);
    TFaxMessageConverter order;
    const QJsonObject message = inspect(deliveredMessages().first());
    const QJsonArray parts = message["parts"].toArray();
    // Uses the first part when the mail is multipart, otherwise the message's own text.
    order.Parse((parts.isEmpty() ? message : parts[0].toObject())["text"]
                    .toString()
                    .replace("\r\n", "\n")
                    .replace("\n", "\r\n"));
    EXPECT_EQ(order.faxnumber, "030 123");
}
