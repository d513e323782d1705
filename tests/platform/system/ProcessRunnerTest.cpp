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

// The caller's stop ends the wait for a program that would run on: it is killed, and its result
// is no success. A program that ends by itself is not stopped.
TEST(ProcessRunner, AStopEndsTheWait)
{
    int asked = 0;
    const TProcessResult stopped =
        TProcessRunner::Run("/bin/sleep", {"600"}, 600000, QString(), [&] { return ++asked == 3; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.timedOut);
    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(asked, 3);

    const TProcessResult ended = TProcessRunner::Run("/bin/echo", {"done"}, 5000, QString(), [] { return false; });
    EXPECT_TRUE(ended.ok());
    EXPECT_FALSE(ended.stopped);
    EXPECT_EQ(ended.standardOutput, "done\n");

    const TProcessResult slow = TProcessRunner::Run("/bin/sleep", {"10"}, 300, QString(), [] { return false; });
    EXPECT_TRUE(slow.timedOut);
    EXPECT_FALSE(slow.stopped);
}
