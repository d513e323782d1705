#include "platform/system/ProcessRunner.h"

#include <gtest/gtest.h>

TEST(ProcessRunner, ReportsExitOutputAndTimeOut)
{
    const TProcessResult ok = TProcessRunner::Run("/bin/echo", {"a;b", "$HOME"}, 5000);
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.standardOutput, "a;b $HOME\n"); // arguments reach the program untouched

    const TProcessResult failed = TProcessRunner::Run("/bin/false", {}, 5000);
    EXPECT_TRUE(failed.started);
    EXPECT_FALSE(failed.ok());

    const TProcessResult slow = TProcessRunner::Run("/bin/sleep", {"10"}, 200);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_FALSE(slow.ok());

    EXPECT_FALSE(TProcessRunner::Run("/nonexistent/program", {}, 1000).started);
}
