#pragma once

#include <QObject>
#include <QString>

#include "client/compose/Recipient.h"

class QKeyEvent;
class TFaxForm;

// The recipients row of a compose window: the recipients edit with its list box below it, the
// name-completion hint box, and the recipients table and picker. It works on the form's controls
// and recipient fields; the form forwards its recipient operations here.
class TRecipientsEntry : public QObject
{
    Q_OBJECT
public:
    explicit TRecipientsEntry(TFaxForm &form);

    QString GetTypedNumbers() const;
    int AcceptTypedRecipient(bool fromHint); // 0 when nothing was taken
    int ValidateRecipients();
    void ShowRecipientsInEdit();
    void ShowRecipientsList(int top);
    void EditRecipientsDialog(int row);
    void WarnRecipientWithoutNumber(int row);
    void OpenRecipientPicker();
    void TakeRecipientsFromPicker(const TRecipientsList &picked);
    void ShowNext();
    void ShowPrev();
    void TxtFaxNrExit();
    void hideHint();
    void updateRecipientsCaption();
    // A typed entry becomes a recipient and the edit shows the recipients line again.
    void commitRecipientsEdit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The recipients edit is the form's active control (the one focused when it is in front).
    bool editIsActiveControl() const;
    bool recipientsEditKey(QKeyEvent *event);
    bool recipientsListKey(QKeyEvent *event);
    void TxtFaxNrChange();
    void TxtFaxNrEnter();
    void TxtFaxNrClick();
    void btnRecipientEditClick();
    void editSelectedListLine();
    void deleteSelectedListLines();
    void copySelectedListLines();
    void afterListKey();
    void reportAddResult(int result, int index);
    void nameCompletion(const QString &typed);
    void ShowHintEntry(int index);

    TFaxForm &m_form;
};
