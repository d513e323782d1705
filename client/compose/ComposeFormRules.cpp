#include "client/compose/ComposeFormRules.h"

QString TComposeFormRules::FieldText(const QString &text, const QString &placeholder)
{
    return text.compare(placeholder, Qt::CaseInsensitive) == 0 ? QString() : text;
}

bool TComposeFormRules::CanSend(int recipientCount, int coverSheetId, int attachmentCount)
{
    return recipientCount > 0 && (coverSheetId != kNoCoverSheetId || attachmentCount > 0);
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
