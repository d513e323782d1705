/*
 * Puts the recipient dialogs on the program's own windows. Each window is created with the form as
 * owner, filled in, and run through ShowModal. Its result is read back only on mrOk. A QPointer
 * watches each window: one deleted together with its owner during the modal run makes the call
 * return false and is not touched again. A window that is still alive is deleted here once its
 * result is taken.
 */
#include "client/gui/compose/RecipientDialogs.h"

#include "client/gui/pickers/FaxFormUtils.h"
#include "client/gui/pickers/RecipientsListFormular.h"
#include "client/gui/pickers/frmFaxEmpfaenger.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"

#include <QPointer>

QString TDefaultRecipientDialogs::ChooseFaxNumberFromSeveral(QWidget *owner, const QString &contactName,
                                                             const QString &faxNumber, const QString &officeFaxNumber,
                                                             const QString &homeFaxNumber)
{
    return TFaxFormUtils::ChooseFaxNumberFromSeveral(owner, contactName, faxNumber, officeFaxNumber, homeFaxNumber);
}

bool TDefaultRecipientDialogs::EditRecipients(QWidget *owner, const QPoint &topLeft, int width, bool readOnly, int row,
                                              TRecipientsList &recipients, const TRowsChanged &rowsChanged)
{
    QPointer<TRecipientsListFormular> table =
        new TRecipientsListFormular(owner, topLeft.y(), topLeft.x(), width, readOnly, row, 1);
    table->SetRecipients(recipients);
    table->SetRowsChanged(rowsChanged);
    // ShowModal can return after the owner has already deleted the table; the QPointer is then
    // null and the call reports a cancel.
    const int result = ShowModal(table);
    if (!table)
        return false;
    const bool ok = result == mrOk;
    // The caller's list is overwritten only on OK; on cancel it keeps what it held before the
    // table opened.
    if (ok)
        recipients = table->Recipients();
    // The table is still alive here, so it is deleted now instead of staying with its owner.
    delete table.data();
    return ok;
}

bool TDefaultRecipientDialogs::PickRecipients(QWidget *owner, TAbstractTransportLayer *transport,
                                              TRecipientsList &recipients)
{
    QPointer<TfrmFaxEmpfaenger> picker = new TfrmFaxEmpfaenger(owner, transport);
    // The raw pointer is captured so the number choice opens with the picker as its owner, not the
    // form.
    TfrmFaxEmpfaenger *shown = picker;
    picker->SetChooseNumber(
        [this, shown](const QString &name, const QString &fax, const QString &office, const QString &home) {
            return ChooseFaxNumberFromSeveral(shown, name, fax, office, home);
        });
    picker->SetRecipients(recipients);
    picker->LoadDataFromServer();
    picker->RefreshAddressBookVisualisation();
    // If the picker is already gone after loading its data, it is not shown and counts as a
    // cancel.
    const int result = picker ? ShowModal(picker) : mrCancel;
    if (!picker)
        return false;
    const bool ok = result == mrOk;
    if (ok)
        recipients = picker->Recipients();
    delete picker.data();
    return ok;
}
