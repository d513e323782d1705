#pragma once

// Which items of the recipients list box's popup menu can be chosen.
struct TRecipientsPopupRules
{
    bool CutEnabled = false, CopyEnabled = false, PasteEnabled = false, EditEnabled = false, DeleteEnabled = false;

    // selectedLines: lines selected in the list box; locked: the form's view lock is set.
    static TRecipientsPopupRules For(int selectedLines, bool locked);
};
