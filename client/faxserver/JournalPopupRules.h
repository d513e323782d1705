#pragma once

#include "client/faxserver/FaxJournalRecord.h"

// Which items of the journal's popup menu show and which can be chosen for the selected row.
struct TJournalPopupRules
{
    bool CancelVisible = false, CancelEnabled = false;
    bool SendNowVisible = false, SendNowEnabled = false;
    bool SendAgainVisible = false, SendAgainEnabled = false;

    // record: the selected, focused row (nullptr when not exactly one row is selected and focused).
    static TJournalPopupRules For(const TFaxJournalRecord *record, bool isOrder, bool pendingMode);
};
