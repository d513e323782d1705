#include "client/gui/compose/RecipientDialogs.h"

#include "client/gui/pickers/FaxFormUtils.h"
#include "client/gui/pickers/RecipientsListFormular.h"
#include "client/gui/pickers/frmFaxEmpfaenger.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"

QString TDefaultRecipientDialogs::ChooseFaxNumberFromSeveral(QWidget *owner, const QString &contactName,
                                                             const QString &faxNumber, const QString &officeFaxNumber,
                                                             const QString &homeFaxNumber)
{
    return TFaxFormUtils::ChooseFaxNumberFromSeveral(owner, contactName, faxNumber, officeFaxNumber, homeFaxNumber);
}

bool TDefaultRecipientDialogs::EditRecipients(QWidget *owner, const QPoint &topLeft, int width, bool readOnly, int row,
                                              TRecipientsList &recipients)
{
    TRecipientsListFormular table(owner, topLeft.y(), topLeft.x(), width, readOnly, row, 1);
    table.SetRecipients(recipients);
    if (ShowModal(&table) != mrOk)
        return false;
    recipients = table.Recipients();
    return true;
}

bool TDefaultRecipientDialogs::PickRecipients(QWidget *owner, TAbstractTransportLayer *transport,
                                              TRecipientsList &recipients)
{
    TfrmFaxEmpfaenger picker(owner, transport);
    picker.SetChooseNumber(
        [this, &picker](const QString &name, const QString &fax, const QString &office, const QString &home) {
            return ChooseFaxNumberFromSeveral(&picker, name, fax, office, home);
        });
    picker.SetRecipients(recipients);
    picker.LoadDataFromServer();
    picker.RefreshAddressBookVisualisation();
    if (ShowModal(&picker) != mrOk)
        return false;
    recipients = picker.Recipients();
    return true;
}
