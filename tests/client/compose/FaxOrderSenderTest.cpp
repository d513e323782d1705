/*
 * Tests TFaxOrderSender::Send against a recording transport. The transport has a send callback
 * that stores each mail or fails at a chosen index, and a pause callback that records each wait.
 * request() builds a Request whose buildOrder lambda runs TFaxOrderBuilder over the same recipient
 * list with a fixed time and the given body. The tests cover refusals before anything is sent, a
 * single mail on SMTP, the split into parts when a GroupWise order would exceed 32000 characters,
 * and how a transport failure's id maps to Failed or InDoubt.
 */
#include "client/compose/FaxOrderSender.h"
#include "client/compose/FaxOrderBuilder.h"
#include "transports/core/MailSendOutcome.h"

#include <gtest/gtest.h>

namespace {

struct RecordingTransport
{
    QList<TMailObject> sent;
    int failAt = -1; // index of the message that fails
    // This is the error id set on the failing message.
    qint32 failId = 17;
    QList<int> pauses;

    // Both callbacks capture this, so the RecordingTransport must outlive the sender it returns.
    TFaxOrderSender sender()
    {
        return TFaxOrderSender(
            [this](QString &, const TMailObject &mail, TErrorObject &error) {
                // Only successful mails are appended, so sent.size() is the index of the mail now
                // being sent. A failAt of -1 never matches.
                if (sent.size() == failAt) {
                    error.SetErrorId(failId);
                    error.SetErrorMessage("refused");
                    return false;
                }
                sent << mail;
                return true;
            },
            [this](int ms) { pauses << ms; });
    }
};

TFaxOrderSender::Request request(TComposeRecipients &recipients, TTypeOfConnection connection, const QString &body)
{
    TFaxOrderSender::Request r;
    r.recipients = &recipients;
    r.connection = connection;
    // The surrounding blanks are trimmed, and <TO> is replaced by the numbers joined with "; " and
    // quoted.
    r.faxServerSetting = " <TO>@fax.example ";
    r.subject = "Offer";
    r.attachments = {"/tmp/a.tif"};
    // The list is captured by reference, so it must outlive the request, and EditLine is read each
    // time the order is built.
    r.buildOrder = [&recipients, body]() {
        TFaxOrderInput in;
        in.recipients = &recipients;
        in.typedNumbers = recipients.EditLine();
        in.now = QDateTime(QDate(2026, 12, 14), QTime(9, 5));
        in.bodyText = body;
        return TFaxOrderBuilder::Build(in);
    };
    return r;
}

void addRecipients(TComposeRecipients &list, int count)
{
    for (int i = 0; i < count; ++i) {
        TRecipient r;
        r.Name = QStringLiteral("Recipient number %1").arg(i);
        r.Fax = QStringLiteral("030 %1").arg(1000000 + i);
        r.Company = QStringLiteral("Company of recipient %1").arg(i);
        list.Append(r);
    }
}

// The body length that makes the whole order text exactly `total` characters long.
QString bodyForTotal(TComposeRecipients &recipients, qsizetype total)
{
    // The order is built on a copy with an empty body and its length measured, and the rest is
    // filled with 'x'. total must be at least that length.
    TComposeRecipients copy = recipients;
    const QString without = request(copy, GWConnection, QString()).buildOrder().GetFaxMessageText();
    return QString(total - without.size(), u'x');
}

} // namespace

TEST(FaxOrderSender, RefusesBeforeSending)
{
    RecordingTransport transport;
    TFaxOrderSender sender = transport.sender();
    QString messageId;

    TComposeRecipients none;
    // No recipients gives NoRecipient. A name-only entry gives InvalidRecipient at index 0 with
    // result Failed, and a blank server setting gives NoFaxServer. None of these reach the
    // transport.
    EXPECT_EQ(sender.Send(request(none, SMTPConnection, "b"), messageId).stage, TFaxOrderSender::NoRecipient);

    TComposeRecipients nameOnly;
    nameOnly.AddRecipientFromText("Miller");
    const auto invalid = sender.Send(request(nameOnly, SMTPConnection, "b"), messageId);
    EXPECT_EQ(invalid.stage, TFaxOrderSender::InvalidRecipient);
    EXPECT_EQ(invalid.invalidRecipient, 0);
    EXPECT_EQ(invalid.result, TFaxSendOutcome::Failed);

    TComposeRecipients one;
    one.AddRecipientFromText("030 1");
    auto noServer = request(one, SMTPConnection, "b");
    noServer.faxServerSetting = "  ";
    EXPECT_EQ(sender.Send(noServer, messageId).stage, TFaxOrderSender::NoFaxServer);
    EXPECT_TRUE(transport.sent.isEmpty());
}

TEST(FaxOrderSender, SendsOneMailWithTheOrder)
{
    RecordingTransport transport;
    TFaxOrderSender sender = transport.sender();
    TComposeRecipients list;
    list.AddRecipientFromText("030 123");
    list.AddRecipientFromText("040 456");
    QString messageId = "stored-1";
    // The 40000-character body is over 32000, but an SMTP order still goes as one mail.
    auto r = request(list, SMTPConnection, QString(40000, u'b')); // no limit outside GroupWise
    r.typedNumbers = list.EditLine();
    const auto out = sender.Send(r, messageId);
    ASSERT_EQ(out.stage, TFaxOrderSender::Sent);
    EXPECT_EQ(out.result, TFaxSendOutcome::Sent);
    ASSERT_EQ(transport.sent.size(), 1);
    EXPECT_EQ(transport.sent[0].Recipients, "\"030 123; 040 456\"@fax.example");
    EXPECT_EQ(transport.sent[0].Subject, "Offer");
    EXPECT_EQ(transport.sent[0].Attachments, QStringList{"/tmp/a.tif"});
    TFaxMessageConverter back;
    back.Parse(transport.sent[0].BodyText);
    // Parsing the body back shows the recipient fields in the name, fax, phone, company form, and
    // after a single mail the message id is left as it was.
    EXPECT_EQ(back.recipients, ",030 123,,;,040 456,,");
    EXPECT_EQ(back.creationTime, "14.12.2026 09:05");
    EXPECT_EQ(messageId, "stored-1");
}

TEST(FaxOrderSender, GroupWiseLimitSplitsOverContiguousRecipients)
{
    TComposeRecipients list;
    addRecipients(list, 600);

    {
        RecordingTransport transport;
        TFaxOrderSender sender = transport.sender();
        TComposeRecipients exact;
        addRecipients(exact, 3);
        QString id;
        const auto out = sender.Send(request(exact, GWConnection, bodyForTotal(exact, 32000)), id);
        EXPECT_EQ(out.stage, TFaxOrderSender::Sent);
        EXPECT_EQ(transport.sent.size(), 1);
        // A text of exactly 32000 characters still goes as one mail, so the limit is inclusive.
        EXPECT_EQ(transport.sent[0].BodyText.size(), 32000);
    }
    {
        RecordingTransport transport;
        TFaxOrderSender sender = transport.sender();
        TComposeRecipients copy = list;
        QString id = "stored";
        // Six hundred recipients exceed the limit even with a short body, so several parts are
        // sent. Each part's numbers line up one to one with its entries, and all parts together
        // give the full list in order. There is one pause per part, and the id is cleared.
        const auto out = sender.Send(request(copy, GWConnection, "short body"), id);
        ASSERT_EQ(out.stage, TFaxOrderSender::Sent);
        ASSERT_GT(transport.sent.size(), 1);
        QStringList numbers, names;
        for (const TMailObject &mail : transport.sent) {
            EXPECT_LE(mail.BodyText.size(), 32000);
            TFaxMessageConverter part;
            part.Parse(mail.BodyText);
            const QStringList partNumbers = part.faxnumber.split("; ");
            const QStringList entries = part.recipients.split(u';');
            ASSERT_EQ(partNumbers.size(), entries.size());
            for (int i = 0; i < entries.size(); ++i)
                EXPECT_TRUE(entries[i].contains(partNumbers[i].section(u'<', 1).chopped(1))) << i;
            numbers << partNumbers;
            names << entries;
        }
        EXPECT_EQ(numbers.size(), 600);
        EXPECT_EQ(names, list.RecipientsText().split(u';'));
        EXPECT_EQ(transport.pauses.size(), transport.sent.size());
        EXPECT_TRUE(id.isEmpty());
    }
}

TEST(FaxOrderSender, GroupWiseRefusalsAndFailedPart)
{
    TComposeRecipients few;
    addRecipients(few, 2);
    RecordingTransport transport;
    TFaxOrderSender sender = transport.sender();
    QString id;
    // Two recipients cannot be split below the limit, so a 33000-character body is refused as
    // TooLong with an excess above 1000, and nothing is sent.
    const auto tooLong = sender.Send(request(few, GWConnection, QString(33000, u'b')), id);
    EXPECT_EQ(tooLong.stage, TFaxOrderSender::TooLong);
    EXPECT_GT(tooLong.excess, 1000);
    EXPECT_EQ(tooLong.result, TFaxSendOutcome::Failed);
    EXPECT_TRUE(transport.sent.isEmpty());

    TComposeRecipients many;
    addRecipients(many, 600);
    RecordingTransport failing;
    // The first part succeeds and the second fails, which gives TransportFailed with no attempt at
    // later parts.
    failing.failAt = 1;
    TFaxOrderSender failingSender = failing.sender();
    const auto out = failingSender.Send(request(many, GWConnection, "b"), id);
    EXPECT_EQ(out.stage, TFaxOrderSender::TransportFailed);
    EXPECT_EQ(out.result, TFaxSendOutcome::Failed);
    EXPECT_EQ(failing.sent.size(), 1); // later parts are not sent
}

// The transport's Boolean decides: a refusal that came without an id is failed, never sent, and a
// mail whose end went without an answer is in doubt.
TEST(FaxOrderSender, ARefusedSendFailsWhateverItsIdAndAnUnansweredEndIsInDoubt)
{
    const struct
    {
        qint32 id;
        TFaxSendOutcome result;
    } cases[] = {
        {0, TFaxSendOutcome::Failed}, {-1, TFaxSendOutcome::Failed}, {kMailInDoubtErrorId, TFaxSendOutcome::InDoubt}};
    // Ids 0 and -1 give Failed, and kMailInDoubtErrorId gives InDoubt. In each case the first mail
    // fails, so none counts as sent.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        TComposeRecipients recipients;
        addRecipients(recipients, 1);
        RecordingTransport failing;
        failing.failAt = 0;
        failing.failId = c.id;
        TFaxOrderSender sender = failing.sender();
        QString id;
        const auto out = sender.Send(request(recipients, SMTPConnection, "b"), id);
        EXPECT_EQ(out.stage, TFaxOrderSender::TransportFailed);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.messagesSent, 0);
    }
}
