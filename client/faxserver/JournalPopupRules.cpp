/*
 * Decides the popup menu items from the selected record's kind and state; without a record every
 * item stays hidden and disabled.
 */
#include "client/faxserver/JournalPopupRules.h"

TJournalPopupRules TJournalPopupRules::For(const TFaxJournalRecord *record, bool isOrder, bool pendingMode)
{
    TJournalPopupRules rules;
    if (!record)
        return rules;
    if (isOrder) {
        // Cancel and send now apply only to an unsent order that has an id and a delivery time.
        // For example, status "UNSENT" matches, since the compare ignores case.
        const bool enabled = (!record->MessageID.isEmpty() || !record->MassFaxID.isEmpty()) &&
                             !record->DelayedDeliveryTime.isEmpty() &&
                             record->Status.compare(QLatin1String("unsent"), Qt::CaseInsensitive) == 0;
        rules.CancelVisible = rules.SendNowVisible = true;
        rules.CancelEnabled = rules.SendNowEnabled = enabled;
    } else if (!pendingMode) {
        rules.SendAgainVisible = true;
        rules.SendAgainEnabled =
            !record->JobID.isEmpty() && record->Status.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0;
    }
    return rules;
}
