/*
 * Turns the compose window's order input into the fields of a fax order and decides the plain-text
 * body. Build copies the typed numbers, the recipient text, the first recipient's details, the
 * sender profile and the notification and schedule settings into the converter, and writes each
 * flag as the string "0", "1" or "2".
 */
#include "client/compose/FaxOrderBuilder.h"

#include "client/compose/ComposeFormRules.h"

TFaxMessageConverter TFaxOrderBuilder::Build(const TFaxOrderInput &input)
{
    TFaxMessageConverter c;
    c.faxnumber = input.typedNumbers;
    if (input.recipients) {
        c.recipients = input.recipients->RecipientsText();
        // Only the first recipient supplies the receiver name, company and telephone; with an
        // empty list the converter keeps its own values for them.
        if (!input.recipients->IsEmpty()) {
            const TRecipient &first = input.recipients->Items().first();
            c.receiverName = first.Name;
            c.receiverCompany = first.Company;
            c.receiverTelephone = first.Telephone;
        }
    }
    c.SenderID = input.ownerEmail;
    c.CommonMessageID = input.commonMessageId;
    c.SendeQualitaet = QString::number(input.printQuality);
    // Success notification becomes 0 (off), 1 (on) or 2 (on with copy); the copy flag counts only
    // when notification itself is on.
    if (!input.successfulNotification)
        c.SendeNachrichtVersand = QStringLiteral("0");
    else
        c.SendeNachrichtVersand = input.successfulNotificationWithCopy ? QStringLiteral("2") : QStringLiteral("1");
    c.SendeNachrichtFehler = input.errorNotification ? QStringLiteral("1") : QStringLiteral("0");
    c.senderName = input.sender.Name;
    c.senderCompany = input.sender.Company;
    c.senderTelephone = input.sender.Telephone;
    c.senderFax = input.sender.Fax;
    c.senderMobilePhone = input.sender.senderMobile;
    c.Originator = input.originator;
    c.creationTime = TSendSchedule::FormatOrderTime(input.now);
    // A delayed send and a held send both set the delay flag, but a held send takes its time from
    // TSendSchedule::HeldTime(), so sendDateTime is ignored for it.
    const bool delayed = input.sendOption == TSendSchedule::SendDelayed || input.sendOption == TSendSchedule::SendHeld;
    c.SendeVerzoegerungAktiv = delayed ? QStringLiteral("1") : QStringLiteral("0");
    if (delayed) {
        const QDateTime when =
            input.sendOption == TSendSchedule::SendHeld ? TSendSchedule::HeldTime() : input.sendDateTime;
        c.delayedDeliveryTime = TSendSchedule::FormatOrderTime(when);
    }
    // Template and enclosure ids are written only when chosen; otherwise the converter keeps its
    // own value, not the input's -1.
    if (input.hasTemplate)
        c.template_id = input.templateId;
    if (input.hasEnclosure)
        c.enclosureID = input.enclosureId;
    c.bodytext = input.bodyText;
    return c;
}

QString TFaxOrderBuilder::PlainBody(int coverSheetId, const QString &memoText, const QString &placeholder)
{
    // Without a cover sheet there is no body at all, whatever the memo holds.
    if (coverSheetId == TComposeFormRules::kNoCoverSheetId)
        return QString();
    return TComposeFormRules::FieldText(memoText, placeholder);
}
