/*
 * Picks one of a contact's fax numbers. The three numbers go through TFaxNumberChoice::Candidates.
 * TFaxNumberChoice::Choose gets a callback that shows TFaxNumberSelectionForm modally over the
 * owner. The callback returns the index of the checked number, or -1 when the window was not
 * closed with OK.
 */
#include "client/gui/pickers/FaxFormUtils.h"

#include "client/compose/FaxNumberChoice.h"
#include "client/gui/pickers/FaxNumberSelectionForm.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"

QString TFaxFormUtils::ChooseFaxNumberFromSeveral(QWidget *owner, const QString &contactName, const QString &faxNumber,
                                                  const QString &officeFaxNumber, const QString &homeFaxNumber)
{
    const TFaxNumbers candidates = TFaxNumberChoice::Candidates(faxNumber, officeFaxNumber, homeFaxNumber);
    return TFaxNumberChoice::Choose(candidates, [owner, &contactName](const TFaxNumbers &numbers) {
        TFaxNumberSelectionForm form(owner, numbers, contactName);
        // Any result other than mrOk, such as Cancel, counts as no choice.
        if (ShowModal(&form) != mrOk)
            return -1;
        return form.SelectedIndex();
    });
}
