#include "platform/system/TerminationSignals.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

// A signal becomes the object's Received on its thread; once the program ends (the object gone
// after IgnoreLaterSignals), a second signal no longer kills the program halfway.
TEST(TerminationSignals, ASignalIsReceivedAndOneDuringTheEndIsIgnored)
{
    {
        TTerminationSignals catcher;
        ASSERT_TRUE(catcher.IsActive());
        QList<int> received;
        QObject::connect(&catcher, &TTerminationSignals::Received, [&](int number) { received << number; });
        ASSERT_EQ(::raise(SIGHUP), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 5000));
        EXPECT_EQ(received, QList<int>{SIGHUP});
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int number : {SIGTERM, SIGHUP, SIGINT})
        EXPECT_EXIT(
            {
                {
                    TTerminationSignals catcher;
                    TTerminationSignals::IgnoreLaterSignals();
                }
                ::raise(number);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << number;
}
