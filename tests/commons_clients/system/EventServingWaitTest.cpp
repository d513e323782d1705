#include "commons_clients/system/EventServingWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

// What may happen while the GUI thread waits for an exchange: a user's click runs there, closes a
// window or starts another exchange.

TEST(EventServingWait, AWindowClosedDuringTheWaitLivesUntilTheWaitHasReturned)
{
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    const QPointer<QWidget> watched(window);
    bool aliveAfterWait = false;
    // Run from an event, as a window's own click handler runs it.
    QTimer::singleShot(0, [&] {
        EventServingWait::Run([&] {
            QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
            QThread::msleep(300);
        });
        aliveAfterWait = !watched.isNull();
        EXPECT_TRUE(!watched || !watched->isVisible());
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 5000));
    EXPECT_TRUE(aliveAfterWait);
}

TEST(EventServingWait, NoWaitIsRefusedForTheDepthOfTheStack)
{
    // Each click taken during an exchange may start another one inside it; however deep, every
    // exchange runs (a refused one was reported as a failed send).
    int deepest = 0;
    int refused = 0;
    std::function<void(int)> nest = [&](int depth) {
        bool ran = false;
        QTimer inner;
        inner.setSingleShot(true);
        QObject::connect(&inner, &QTimer::timeout, [&] { nest(depth + 1); });
        if (depth < 12)
            inner.start(0);
        EventServingWait::Run([&] {
            ran = true;
            QThread::msleep(50);
        });
        if (ran)
            deepest = std::max(deepest, depth);
        else
            ++refused;
    };
    QTimer::singleShot(0, [&] { nest(1); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return deepest > 0 && !EventServingWait::Waiting(); }, 20000));
    EXPECT_EQ(deepest, 12);
    EXPECT_EQ(refused, 0);
    EXPECT_FALSE(EventServingWait::Waiting());
}

// A quit tells every nested wait on the stack to return, the innermost first, and one that starts
// after the quit is told as soon as its loop runs; none of them counts once it has returned.
TEST(EventServingWait, AQuitEndsEveryNestedWaitAndThoseStartedAfterIt)
{
    QStringList quitOrder;
    bool startedAfterQuitReturned = false;
    QTimer::singleShot(0, [&] {
        QEventLoop outer;
        const EventServingWait::TNestedWait outerWait([&] {
            quitOrder << "outer";
            outer.quit();
        });
        QTimer::singleShot(0, [&] {
            QEventLoop inner;
            const EventServingWait::TNestedWait innerWait([&] {
                quitOrder << "inner";
                inner.quit();
            });
            QTimer::singleShot(0, [] { EventServingWait::CancelAll(); });
            inner.exec();
            EXPECT_TRUE(EventServingWait::Waiting());
            // A box the returning code opens after the quit does not stay.
            QEventLoop late;
            const EventServingWait::TNestedWait lateWait([&] { late.quit(); });
            late.exec();
            startedAfterQuitReturned = true;
        });
        outer.exec();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return startedAfterQuitReturned && !EventServingWait::Waiting(); }, 5000));
    EXPECT_EQ(quitOrder, (QStringList{"inner", "outer"}));
    EXPECT_TRUE(EventServingWait::Cancelled());
    EventServingWait::Resume();
}
