/*
 * Checks which recipients popup items TRecipientsPopupRules::For enables for a selection count and
 * a lock flag. Unlocked, an empty selection allows only paste, one recipient allows every item and
 * two allow all but edit. Locked, only copy remains, and only while something is selected.
 */
#include "client/compose/RecipientsPopupRules.h"

#include <gtest/gtest.h>

TEST(RecipientsPopupRules, ItemsFollowTheSelectionAndTheLock)
{
    const struct
    {
        int selected;
        bool locked;
        bool cut, copy, paste, edit, del;
    } cases[] = {
        {0, false, false, false, true, false, false}, {1, false, true, true, true, true, true},
        {2, false, true, true, true, false, true},    {0, true, false, false, false, false, false},
        {1, true, false, true, false, false, false},  {3, true, false, true, false, false, false},
    };
    for (const auto &c : cases) {
        const TRecipientsPopupRules r = TRecipientsPopupRules::For(c.selected, c.locked);
        const std::string what = std::to_string(c.selected) + (c.locked ? " locked" : " unlocked");
        EXPECT_EQ(r.CutEnabled, c.cut) << what;
        EXPECT_EQ(r.CopyEnabled, c.copy) << what;
        EXPECT_EQ(r.PasteEnabled, c.paste) << what;
        EXPECT_EQ(r.EditEnabled, c.edit) << what;
        EXPECT_EQ(r.DeleteEnabled, c.del) << what;
    }
}
