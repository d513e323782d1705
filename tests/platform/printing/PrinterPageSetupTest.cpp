#include "platform/printing/PrinterPageSetup.h"

#include <gtest/gtest.h>

namespace {

TEST(PrinterPageSetup, SettingsBecomeTheQueueOptions)
{
    const struct
    {
        int orientation;
        int paperSize;
        QStringList options;
    } cases[] = {
        {1, 9, {"orientation-requested=3", "PageSize=A4"}},
        {2, 9, {"orientation-requested=4", "PageSize=A4"}},
        {2, 1, {"orientation-requested=4", "PageSize=Letter"}},
        {1, 5, {"orientation-requested=3", "PageSize=Legal"}},
        // Each value is taken modulo 128, as the printer defaults store them.
        {130, 137, {"orientation-requested=4", "PageSize=A4"}},
        // A paper the fax printer does not offer leaves its default.
        {1, 8, {"orientation-requested=3"}},
        {0, 0, {"orientation-requested=3"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TPrinterPageSetup::FromSettings(c.orientation, c.paperSize).JobOptions(), c.options)
            << c.orientation << "/" << c.paperSize;
}

} // namespace
