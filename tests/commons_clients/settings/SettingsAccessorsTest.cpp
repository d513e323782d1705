/*
 * Checks a few generated setting accessors in a fresh sandbox: defaults for a new user, and that a
 * plain value and a password read back as they were set.
 */
#include "commons_clients/settings/Settings.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

TEST(SettingsAccessors, FreshUserGetsDefaultsAndKeepsWhatIsSet)
{
    qvtest::Sandbox sandbox;
    EXPECT_EQ(GetServerPort(), 13000);
    EXPECT_EQ(GetLanguage(), "English");
    EXPECT_EQ(GetDefaultTemplateClient(), -5);
    EXPECT_TRUE(GetAutostart());
    SetFaxserver("fax@example.org");
    EXPECT_EQ(GetFaxserver(), "fax@example.org");
    SetSMTPPassword("s3cret");
    EXPECT_EQ(GetSMTPPassword(), "s3cret");
}
