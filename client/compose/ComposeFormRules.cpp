/*
 * Holds the compose window's decisions as static functions with no state between calls. Each takes
 * plain values (counts, flags, stored geometry, loading progress, send stage) and returns a value,
 * a text or a small struct for the window to act on. Texts arrive either ready-made or through a
 * callback that maps a ComposeTexts number to its language text. FaxSentText can build the detail
 * that SendResultNotice shows for the Sent stage.
 */
#include "client/compose/ComposeFormRules.h"

#include "client/compose/ComposeTexts.h"

#include "commons_clients/texts/TextFormat.h"

QString TComposeFormRules::FieldText(const QString &text, const QString &placeholder)
{
    // Example: with placeholder "Subject", a field reading "subject" gives an empty string, while
    // "Subjects" comes back unchanged.
    return text.compare(placeholder, Qt::CaseInsensitive) == 0 ? QString() : text;
}

bool TComposeFormRules::CanSend(int recipientCount, bool typedEntry, int coverSheetId, int attachmentCount)
{
    // Example: no recipients but a number still being typed, no cover sheet (kNoCoverSheetId) and
    // one attachment gives (false || true) && (false || true), which is true.
    return (recipientCount > 0 || typedEntry) && (coverSheetId != kNoCoverSheetId || attachmentCount > 0);
}

TComposeFormRules::CloseQuestion TComposeFormRules::CloseQuestionFor(bool showDialogs, bool modified, bool holdsUnsent,
                                                                     TTypeOfConnection connection,
                                                                     bool clientShuttingDown)
{
    // Without dialogs, or with nothing unsent, the form closes without a question whatever the
    // transport.
    if (!showDialogs || !holdsUnsent)
        return NoQuestion;
    if (connection == GWConnection) {
        if (!modified)
            return NoQuestion;
        // Only GroupWise asks about storing, and only when the fax changed; during shutdown the
        // question leaves out Cancel.
        return clientShuttingDown ? AskYesNo : AskYesNoCancel;
    }
    // Nothing can be stored here: the user may only discard the fax or go back to it, and while the
    // client ends there is nothing to go back to.
    return clientShuttingDown ? NoQuestion : AskDiscardOrBack;
}

QRect TComposeFormRules::WindowPlace(const QRect &stored, const QSize &minimum, int openForms,
                                     const QRect &availableScreen, const QRect &designPlace)
{
    // A stored place with left or top at 0 or less, or smaller than the minimum, counts as
    // unusable: the design place is returned as it is, without stacking.
    if (stored.left() <= 0 || stored.top() <= 0 || stored.width() < minimum.width() ||
        stored.height() < minimum.height())
        return designPlace;
    // Example: with two other forms open, the place moves 40 pixels right and down (kStackOffset
    // 20 times 2).
    QRect place = stored.translated(kStackOffset * openForms, kStackOffset * openForms);
    if (availableScreen.isValid()) {
        // The place is first shrunk to the screen size and only then moved back inside, so moving
        // the right or bottom edge in cannot push the left or top edge off the screen.
        place.setWidth(qMin(place.width(), availableScreen.width()));
        place.setHeight(qMin(place.height(), availableScreen.height()));
        if (place.right() > availableScreen.right())
            place.moveRight(availableScreen.right());
        if (place.bottom() > availableScreen.bottom())
            place.moveBottom(availableScreen.bottom());
        if (place.left() < availableScreen.left())
            place.moveLeft(availableScreen.left());
        if (place.top() < availableScreen.top())
            place.moveTop(availableScreen.top());
    }
    return place;
}

TComposeFormRules::AddressBookState TComposeFormRules::AddressBookLoadingState(const QString &name, int progress,
                                                                               const QString &startText,
                                                                               const QString &loadingText,
                                                                               const QString &loadedText,
                                                                               const QString &incompleteText)
{
    AddressBookState s;
    s.known = true;
    // Progress 0 without a name is the start, up to 100 with a book name is that book's
    // percentage, and 150 or 200 without a name mean loaded or incomplete. Example: "Contacts" at
    // 40 gives "Contacts <loadingText> 40 %". Any other pair leaves known false and the text
    // empty.
    if (progress == 0 && name.isEmpty())
        s.text = startText;
    else if (progress <= 100 && !name.isEmpty())
        s.text = QStringLiteral("%1 %2 %3 %").arg(name, loadingText).arg(progress);
    else if (progress == 150 && name.isEmpty()) {
        s.text = loadedText;
        s.showCompleteIcon = true;
    } else if (progress == 200 && name.isEmpty())
        s.text = incompleteText;
    else
        s.known = false;
    return s;
}

int TComposeFormRules::DiscardQuestion(bool inDoubt)
{
    // Returns a text number, not the text itself; the caller looks it up.
    return inDoubt ? ComposeTexts::kDiscardFaxInDoubt : ComposeTexts::kDiscardFax;
}

QString TComposeFormRules::FaxSentText(const QString &subject, const QStringList &documents,
                                       const TRecipientsList &recipients, const std::function<QString(int)> &text)
{
    QStringList names;
    for (const TRecipient &r : recipients) {
        // Once kRecipientsNamed (3) names are collected, a further recipient appends " …" to the
        // last name and ends the loop. With exactly three recipients no ellipsis is added.
        if (names.size() == kRecipientsNamed) {
            names.last() += QStringLiteral(" …");
            break;
        }
        // A blank name falls back to the fax number; a recipient with neither is left out.
        const QString name = r.Name.trimmed().isEmpty() ? r.Fax.trimmed() : r.Name.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    // With no recipient that can be named, the plain sent text is used and the subject is not
    // shown.
    if (names.isEmpty())
        return text(ComposeTexts::kFaxSentText);
    // The subject wins. Only a blank subject falls back to the first document's name, and if that
    // is empty too, the text without a subject is chosen.
    const QString what = subject.trimmed().isEmpty() && !documents.isEmpty() ? documents.first() : subject.trimmed();
    const QString to = names.join(QStringLiteral(", "));
    return what.isEmpty() ? FormatText(text(ComposeTexts::kFaxSentTo), {to})
                          : FormatText(text(ComposeTexts::kFaxSentNamedTo), {what, to});
}

TComposeFormRules::SendNotice TComposeFormRules::SendResultNotice(TFaxOrderSender::Stage stage, bool showDialogs,
                                                                  const QString &detail,
                                                                  const std::function<QString(int)> &text,
                                                                  const QString &programName)
{
    SendNotice n;
    // A successful send is a balloon whether or not dialogs are shown. The other stages first pick
    // their step text and caption here, then become a balloon or a box below.
    if (stage == TFaxOrderSender::Sent) {
        n.kind = SendNotice::Balloon;
        n.caption = text(ComposeTexts::kFaxSentCaption);
        n.text = detail.isEmpty() ? text(ComposeTexts::kFaxSentText) : detail;
        return n;
    }
    QString stepText; // the text of the step, in a box and after kFaxNotSent in the balloon
    switch (stage) {
    case TFaxOrderSender::InvalidRecipient:
        stepText = text(ComposeTexts::kRecipientWithoutFaxNumber);
        n.kind = SendNotice::RecipientWarning;
        break;
    case TFaxOrderSender::NoRecipient:
        stepText = text(ComposeTexts::kNoRecipient);
        n.caption = text(ComposeTexts::kSendError);
        n.errorIcon = true;
        break;
    case TFaxOrderSender::NoFaxServer:
        stepText = text(ComposeTexts::kNoFaxServerAddress);
        n.caption = programName;
        break;
    case TFaxOrderSender::TooLong:
        // detail carries the excess character count as text. Example: "12" fills the text with 12,
        // and a non-number gives 0.
        stepText = FormatText(text(ComposeTexts::kBodyTooLong), {detail.toInt()});
        n.caption = programName;
        break;
    case TFaxOrderSender::TransportFailed:
        // the transport's own words, in the box and after "not sent" in the balloon
        stepText = detail.isEmpty() ? text(ComposeTexts::kFaxNotSent) : detail;
        n.caption = text(ComposeTexts::kSendError);
        n.errorIcon = true;
        break;
    // Sent has already returned above, so only Failed reaches these lines.
    case TFaxOrderSender::Sent:
    case TFaxOrderSender::Failed:
        stepText = detail.isEmpty() ? text(ComposeTexts::kFaxNotSent) : detail;
        n.caption = text(ComposeTexts::kSendError);
        n.errorIcon = true;
        break;
    }
    // Without dialogs every failure, the recipient warning included, becomes an error balloon that
    // reads "not sent" followed by the step text.
    if (!showDialogs) {
        n.kind = SendNotice::Balloon;
        n.caption = text(ComposeTexts::kBalloonErrorCaption);
        n.text = QStringLiteral("%1 %2").arg(text(ComposeTexts::kFaxNotSent), stepText);
        n.errorIcon = true;
        return n;
    }
    // With dialogs the recipient warning keeps its kind, so the window shows its own warning;
    // every other failure becomes a message box.
    if (n.kind != SendNotice::RecipientWarning)
        n.kind = SendNotice::Box;
    n.text = stepText;
    return n;
}
