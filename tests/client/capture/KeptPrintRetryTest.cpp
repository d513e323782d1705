#include "client/capture/KeptPrintRetry.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Counts
{
    bool connected = false;
    bool canHandOn = true;
    int signIns = 0;
    int handOns = 0;
    int gaveUp = 0;
};

TKeptPrintRetry::TActions actionsOf(Counts &counts)
{
    TKeptPrintRetry::TActions actions;
    actions.connected = [&counts] { return counts.connected; };
    actions.signIn = [&counts] { ++counts.signIns; };
    actions.handOn = [&counts] {
        ++counts.handOns;
        return counts.canHandOn;
    };
    actions.gaveUp = [&counts] { ++counts.gaveUp; };
    return actions;
}

} // namespace

TEST(KeptPrintRetry, NothingHappensWhileNoPrintWaits)
{
    Counts counts;
    counts.connected = true;
    TKeptPrintRetry retry(actionsOf(counts));
    retry.SetSignInEveryMs(0);
    retry.Check();
    EXPECT_FALSE(retry.Waiting());
    EXPECT_EQ(counts.handOns, 0);
    EXPECT_EQ(counts.signIns, 0);
}

// A connection another window made is enough; the prints are handed on once.
TEST(KeptPrintRetry, TheFirstConnectionHandsTheKeptPrintsOnOnce)
{
    Counts counts;
    TKeptPrintRetry retry(actionsOf(counts));
    retry.PrintKept();
    retry.PrintKept(); // a second print kept meanwhile waits with the first
    retry.Check();
    EXPECT_EQ(counts.handOns, 0);
    EXPECT_EQ(counts.signIns, 0) << "the sign-in that just failed is not repeated at once";
    counts.connected = true;
    retry.Check();
    retry.Check();
    EXPECT_EQ(counts.handOns, 1);
    EXPECT_FALSE(retry.Waiting());
    // A print kept again later waits anew.
    retry.PrintKept();
    EXPECT_TRUE(retry.Waiting());
    retry.Check();
    EXPECT_EQ(counts.handOns, 2);
}

// While a print of the client renders, the kept ones wait for the next look.
TEST(KeptPrintRetry, PrintsThatCannotBeTakenNowAreTriedAgain)
{
    Counts counts;
    counts.connected = true;
    counts.canHandOn = false;
    TKeptPrintRetry retry(actionsOf(counts));
    retry.PrintKept();
    retry.Check();
    EXPECT_TRUE(retry.Waiting());
    counts.canHandOn = true;
    retry.Check();
    EXPECT_FALSE(retry.Waiting());
    EXPECT_EQ(counts.handOns, 2);
}

// Without a connection the program signs in itself now and then, a bounded number of times.
TEST(KeptPrintRetry, SignsInABoundedNumberOfTimes)
{
    Counts counts;
    TKeptPrintRetry retry(actionsOf(counts));
    retry.SetSignInEveryMs(0);
    retry.PrintKept();
    for (int i = 0; i < TKeptPrintRetry::MaxSignIns + 10; ++i)
        retry.Check();
    EXPECT_EQ(counts.signIns, TKeptPrintRetry::MaxSignIns);
    EXPECT_TRUE(retry.Waiting());
    EXPECT_EQ(counts.handOns, 0);
    // once the sign-ins stop, the person is told, once; the prints stay kept
    EXPECT_EQ(counts.gaveUp, 1);
    // A connection made later still takes them.
    counts.connected = true;
    retry.Check();
    EXPECT_EQ(counts.handOns, 1);
}

// Nobody hears of giving up before the last sign-in had its time, and a print kept anew starts
// the count again.
TEST(KeptPrintRetry, GivingUpIsToldOnlyAfterTheLastSignIn)
{
    Counts counts;
    TKeptPrintRetry retry(actionsOf(counts));
    retry.SetSignInEveryMs(0);
    retry.PrintKept();
    for (int i = 0; i < TKeptPrintRetry::MaxSignIns; ++i)
        retry.Check();
    EXPECT_EQ(counts.signIns, TKeptPrintRetry::MaxSignIns);
    retry.SetSignInEveryMs(60000);
    retry.Check();
    EXPECT_EQ(counts.gaveUp, 0) << "the last sign-in may still succeed";
    counts.connected = true;
    retry.Check();
    EXPECT_EQ(counts.handOns, 1);
    counts.connected = false;
    retry.SetSignInEveryMs(0);
    retry.PrintKept();
    for (int i = 0; i < TKeptPrintRetry::MaxSignIns + 1; ++i)
        retry.Check();
    EXPECT_EQ(counts.gaveUp, 1);
}

TEST(KeptPrintRetry, TheTimerLooks)
{
    Counts counts;
    counts.connected = true;
    TKeptPrintRetry retry(actionsOf(counts));
    retry.PrintKept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return counts.handOns == 1; }, TKeptPrintRetry::CheckEveryMs * 3));
}
