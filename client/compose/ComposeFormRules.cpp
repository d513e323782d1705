#include "client/compose/ComposeFormRules.h"

#include "commons_clients/texts/TextFormat.h"

QString TComposeFormRules::FieldText(const QString &text, const QString &placeholder)
{
    return text.compare(placeholder, Qt::CaseInsensitive) == 0 ? QString() : text;
}

bool TComposeFormRules::CanSend(int recipientCount, bool typedEntry, int coverSheetId, int attachmentCount)
{
    return (recipientCount > 0 || typedEntry) && (coverSheetId != kNoCoverSheetId || attachmentCount > 0);
}

TComposeFormRules::CloseQuestion TComposeFormRules::CloseQuestionFor(bool showDialogs, bool modified,
                                                                     TTypeOfConnection connection,
                                                                     bool clientShuttingDown)
{
    if (!showDialogs || !modified || connection != GWConnection)
        return NoQuestion;
    return clientShuttingDown ? AskYesNo : AskYesNoCancel;
}

QRect TComposeFormRules::WindowPlace(const QRect &stored, const QSize &minimum, int openForms,
                                     const QRect &availableScreen, const QRect &designPlace)
{
    if (stored.left() <= 0 || stored.top() <= 0 || stored.width() < minimum.width() ||
        stored.height() < minimum.height())
        return designPlace;
    QRect place = stored.translated(kStackOffset * openForms, kStackOffset * openForms);
    if (availableScreen.isValid()) {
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

TComposeFormRules::AddressBookState
TComposeFormRules::AddressBookLoadingState(const QString &name, int progress, const QString &text222,
                                           const QString &text223, const QString &text224, const QString &text225)
{
    AddressBookState s;
    s.known = true;
    if (progress == 0 && name.isEmpty())
        s.text = text222;
    else if (progress <= 100 && !name.isEmpty())
        s.text = QStringLiteral("%1 %2 %3 %").arg(name, text223).arg(progress);
    else if (progress == 150 && name.isEmpty()) {
        s.text = text224;
        s.showCompleteIcon = true;
    } else if (progress == 200 && name.isEmpty())
        s.text = text225;
    else
        s.known = false;
    return s;
}

TComposeFormRules::SendNotice TComposeFormRules::SendResultNotice(TFaxOrderSender::Stage stage, bool showDialogs,
                                                                  const QString &detail,
                                                                  const std::function<QString(int)> &text,
                                                                  const QString &programName)
{
    SendNotice n;
    if (stage == TFaxOrderSender::Sent) {
        n.kind = SendNotice::Balloon;
        n.caption = text(219);
        n.text = text(220);
        return n;
    }
    QString stepText; // the text of the step, in a box and after text 285 in the balloon
    switch (stage) {
    case TFaxOrderSender::InvalidRecipient:
        stepText = text(286);
        n.kind = SendNotice::RecipientWarning;
        break;
    case TFaxOrderSender::NoRecipient:
        stepText = text(284);
        n.caption = QStringLiteral("Error");
        n.errorIcon = true;
        break;
    case TFaxOrderSender::NoFaxServer:
        stepText = text(80059);
        n.caption = programName;
        break;
    case TFaxOrderSender::TooLong:
        stepText = FormatText(text(245), {detail.toInt()});
        n.caption = programName;
        break;
    case TFaxOrderSender::TransportFailed:
        // the box shows the transport's own words; the balloon only says that it failed
        stepText = showDialogs ? detail : text(218);
        n.caption = text(218);
        n.errorIcon = true;
        break;
    case TFaxOrderSender::Sent:
    case TFaxOrderSender::Failed:
        stepText = detail.isEmpty() ? text(285) : detail;
        n.caption = text(218);
        n.errorIcon = true;
        break;
    }
    if (!showDialogs) {
        n.kind = SendNotice::Balloon;
        n.caption = text(69);
        n.text = QStringLiteral("%1 %2").arg(text(285), stepText);
        n.errorIcon = true;
        return n;
    }
    if (n.kind != SendNotice::RecipientWarning)
        n.kind = SendNotice::Box;
    n.text = stepText;
    return n;
}
