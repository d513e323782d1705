#include "client/compose/RecipientsPopupRules.h"

TRecipientsPopupRules TRecipientsPopupRules::For(int selectedLines, bool locked)
{
    TRecipientsPopupRules r;
    // copying changes nothing, so it is the one item a locked form still offers
    r.CopyEnabled = selectedLines >= 1;
    r.EditEnabled = !locked && selectedLines == 1;
    r.CutEnabled = !locked && selectedLines >= 1;
    r.DeleteEnabled = r.CutEnabled;
    r.PasteEnabled = !locked;
    return r;
}
