/*
 * Sends a composed fax in two phases. Plan checks the recipients and the fax-server setting,
 * builds the order through the request's callback, splits it when a GroupWise text exceeds the
 * limit, and makes one mail per part. SendPlanned then hands each mail to the injected send
 * function, with a pause after each. Send chains the two and skips sending when the plan's stage
 * is not Sent.
 */
#include "client/compose/FaxOrderSender.h"

#include "client/compose/RecipientSplit.h"
#include "client/faxserver/FaxServerAddress.h"
#include "transports/core/MailSendOutcome.h"

QList<TFaxMessageConverter> TFaxOrderSender::SplitMessageByLength(const TFaxMessageConverter &order,
                                                                  const TComposeRecipients &recipients, int limit)
{
    // Each recipient is rendered alone so the splitter knows what each one adds to the two
    // recipient fields.
    QStringList recipientEntries, numberEntries;
    for (const TRecipient &r : recipients.Items()) {
        TComposeRecipients one;
        one.Append(r);
        recipientEntries << one.RecipientsText();
        numberEntries << one.EditLine();
    }
    // fixed is the text without both recipient fields, which every part repeats; e.g. 33000
    // characters with 1500 in recipients and 1500 in faxnumber leave 30000.
    const qsizetype fixed = order.GetFaxMessageText().size() - order.recipients.size() - order.faxnumber.size();
    QList<TRecipientPart> parts;
    QList<TFaxMessageConverter> result;
    // A split that cannot meet the limit gives an empty list, which Plan reports as TooLong.
    if (!TRecipientSplit::Split(recipientEntries, numberEntries, fixed, limit, parts))
        return result;
    for (const TRecipientPart &part : parts) {
        TFaxMessageConverter copy;
        copy.Assign(order);
        copy.recipients = part.recipients;
        copy.faxnumber = part.faxNumbers;
        result << copy;
    }
    return result;
}

TFaxOrderSender::Outcome TFaxOrderSender::CheckRecipients(TComposeRecipients &recipients, const QString &typedNumbers)
{
    Outcome out;
    out.result = TFaxSendOutcome::Failed;
    // A non-negative value names an invalid recipient and ends the check before the emptiness
    // test.
    out.invalidRecipient = recipients.ValidateRecipients(typedNumbers);
    if (out.invalidRecipient >= 0) {
        out.stage = InvalidRecipient;
        return out;
    }
    if (recipients.IsEmpty()) {
        out.stage = NoRecipient;
        return out;
    }
    out.stage = Sent;
    out.result = TFaxSendOutcome::Sent;
    return out;
}

TFaxOrderSender::Outcome TFaxOrderSender::Send(const Request &request, QString &currentMessageId)
{
    const TPlan plan = Plan(request);
    return plan.outcome.stage == Sent ? SendPlanned(plan, currentMessageId) : plan.outcome;
}

TFaxOrderSender::TPlan TFaxOrderSender::Plan(const Request &request)
{
    TPlan plan;
    Outcome &out = plan.outcome;
    TComposeRecipients &recipients = *request.recipients;
    out = CheckRecipients(recipients, request.typedNumbers);
    if (out.stage != Sent)
        return plan;
    // CheckRecipients left the result at Sent; it is reset so each early return below reports
    // Failed.
    out.result = TFaxSendOutcome::Failed;
    const QString faxServer = request.faxServerSetting.trimmed();
    if (faxServer.isEmpty()) {
        out.stage = NoFaxServer;
        return plan;
    }

    // When the recipients came from the typed text only, the line is rebuilt from them so that
    // both recipient fields of every part name the same recipients.
    const QString typedNumbers = request.typedNumbers.isEmpty() ? recipients.EditLine() : request.typedNumbers;
    const TFaxMessageConverter order = request.buildOrder();
    QList<TFaxMessageConverter> messages{order};
    // Only a GroupWise connection has a body limit; for any other connection length is 0 and no
    // split happens.
    const qsizetype length = request.connection == GWConnection ? order.GetFaxMessageText().size() : 0;
    if (length > kGroupWiseBodyLimit) {
        // excess is how far over the limit the text is: 32500 characters give 500.
        out.excess = int(length - kGroupWiseBodyLimit);
        // When the body is longer than either recipient field, the order is reported as too long
        // instead of being split.
        if (order.bodytext.size() > order.faxnumber.size() || order.bodytext.size() > order.recipients.size()) {
            out.stage = TooLong;
            return plan;
        }
        messages = SplitMessageByLength(order, recipients, kGroupWiseBodyLimit);
        if (messages.isEmpty()) {
            out.stage = TooLong;
            return plan;
        }
    }

    const TFaxServerAddress address(request.connection, faxServer, request.useLongEmailRecipientFormat);
    for (const TFaxMessageConverter &message : messages) {
        TMailObject mail;
        mail.Subject = request.subject;
        mail.FromText = request.fromText;
        mail.Recipients = address.GetFaxServerRecipient(typedNumbers); // every part is addressed alike
        mail.BodyText = message.GetFaxMessageText();
        mail.Attachments = request.attachments;
        plan.mails << mail;
    }
    out.stage = Sent;
    out.result = TFaxSendOutcome::Sent;
    return plan;
}

TFaxOrderSender::Outcome TFaxOrderSender::SendPlanned(const TPlan &plan, QString &currentMessageId)
{
    Outcome out = plan.outcome;
    // The result stays Failed until every mail has gone.
    out.result = TFaxSendOutcome::Failed;
    for (const TMailObject &mail : plan.mails) {
        TErrorObject error;
        if (!m_sendMail(currentMessageId, mail, error)) {
            // Failed by the transport's answer, whatever id came with it; only a mail whose end
            // went without an answer may have arrived.
            out.stage = TransportFailed;
            out.error = error;
            // Only the in-doubt error id makes the result InDoubt; any other error means the mail
            // did not go.
            out.result = error.FErrorId == kMailInDoubtErrorId ? TFaxSendOutcome::InDoubt : TFaxSendOutcome::Failed;
            return out;
        }
        // messagesSent counts the mails accepted before a failure, so a failure on the third part
        // reports 2.
        ++out.messagesSent;
        m_pause(kPauseBetweenMessagesMs);
        // With several parts, the id is cleared after each one so the next part goes as a new
        // message; a single mail keeps the id it was given.
        if (plan.mails.size() > 1)
            currentMessageId.clear(); // every further message is a new one
    }
    out.stage = Sent;
    out.result = TFaxSendOutcome::Sent;
    return out;
}
