#include "commons_clients/system/JobQueue.h"
#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/system/JobEvent.h"
#include "commons_clients/system/JobWorkFolder.h"
#include "commons_clients/system/OffGuiThread.h"
#include "tests/common/RunJob.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

// Background work as a queue of jobs: each waits without a nested loop, none runs inside another's
// wait, and one that waits for the user holds nobody back.

namespace {

// A job that notes when it starts and ends, with a blocking exchange of `ms` in between.
TJobTask<void> exchange(QString name, int ms, QStringList *log)
{
    *log << name + " starts";
    co_await TOffGuiThread([ms] { QThread::msleep(ulong(ms)); });
    *log << name + " ends";
}

TJobTask<void> askUser(QString name, TJobEvent<int> answer, QStringList *log)
{
    *log << name + " asks";
    const int given = co_await answer.Aside();
    *log << QStringLiteral("%1 got %2").arg(name).arg(given);
}

TJobTask<void> failing(QStringList *log)
{
    *log << "failing starts";
    co_await TOffGuiThread([] { throw std::runtime_error("exchange broke"); });
    *log << "never here";
}

// A job whose step waits nested (a connect that serves events), noting whether any other job ran
// meanwhile.
TJobTask<void> nestedStep(QStringList *log)
{
    *log << "nested starts";
    EventServingWait::Run([] { QThread::msleep(300); });
    *log << "nested ends";
    co_return;
}

TJobTask<int> answerAfter(int ms, int value)
{
    co_await TOffGuiThread([ms] { QThread::msleep(ulong(ms)); });
    co_return value;
}

} // namespace

TEST(JobQueue, JobsRunOneAfterTheOtherInTheOrderTheyCame)
{
    QStringList log;
    for (const char *name : {"a", "b", "c"})
        TJobQueue::Instance().Enqueue(name, exchange(name, 50, &log));
    // Nothing runs inside the caller's code.
    EXPECT_TRUE(log.isEmpty());
    ASSERT_TRUE(qvtest::DrainJobs(10000));
    EXPECT_EQ(log, (QStringList{"a starts", "a ends", "b starts", "b ends", "c starts", "c ends"}));
}

TEST(JobQueue, AJobThatWaitsForTheUserHoldsNobodyBack)
{
    QStringList log;
    const TJobEvent<int> answer(-1);
    TJobQueue::Instance().Enqueue("question", askUser("question", answer, &log));
    TJobQueue::Instance().Enqueue("print", exchange("print", 20, &log));
    TJobQueue::Instance().Enqueue("job file", exchange("job file", 20, &log));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("job file ends"); }, 10000));
    answer.Set(7);
    ASSERT_TRUE(qvtest::DrainJobs(10000));
    EXPECT_EQ(log, (QStringList{"question asks", "print starts", "print ends", "job file starts", "job file ends",
                                "question got 7"}));
}

TEST(JobQueue, NoJobRunsInsideAnotherJobsNestedWait)
{
    QStringList log;
    TJobQueue::Instance().Enqueue("nested", nestedStep(&log));
    TJobQueue::Instance().Enqueue("other", exchange("other", 10, &log));
    ASSERT_TRUE(qvtest::DrainJobs(10000));
    EXPECT_EQ(log, (QStringList{"nested starts", "nested ends", "other starts", "other ends"}));
}

TEST(JobQueue, AFailingJobIsItsOwnAndTheNextGoesOn)
{
    QStringList log;
    TJobQueue::Instance().Enqueue("failing", failing(&log));
    TJobQueue::Instance().Enqueue("next", exchange("next", 10, &log));
    ASSERT_TRUE(qvtest::DrainJobs(10000));
    EXPECT_EQ(log, (QStringList{"failing starts", "next starts", "next ends"}));
}

TEST(JobQueue, AWindowsOwnWaitGetsItsResultWhileTheQueueGoesOn)
{
    QStringList log;
    TJobQueue::Instance().Enqueue("print", exchange("print", 50, &log));
    const int result = TJobQueue::Instance().WaitNested(QStringLiteral("send"), answerAfter(300, 42));
    EXPECT_EQ(result, 42);
    EXPECT_EQ(log, (QStringList{"print starts", "print ends"}));
}

// A blocking call of a window's work (one with no socket to shut) may not return for long: the
// quit ends the window's wait at once with the empty result, and the work runs out as a job of
// its own, which the end of the program lets end or leaves.
TEST(JobQueue, TheQuitEndsAWindowsOwnWaitWhileItsWorkStillBlocks)
{
    TJobQueue &queue = TJobQueue::Instance();
    QTimer::singleShot(100, [] { EventServingWait::CancelAll(); });
    const int result = queue.WaitNested(QStringLiteral("send"), answerAfter(1500, 42));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(queue.Unfinished());
    EXPECT_FALSE(queue.Drain(0));
    EXPECT_TRUE(queue.Drain(10000));
    EXPECT_FALSE(queue.Unfinished());
    EventServingWait::Resume();
}

TEST(JobQueue, TheEndOfTheProgramEndsEveryWaitAndDropsWhatNeverStarted)
{
    QStringList log;
    const TJobEvent<int> answer(-1);
    TJobQueue &queue = TJobQueue::Instance();
    queue.Enqueue("exchange", exchange("exchange", 300, &log));
    queue.Enqueue("question", askUser("question", answer, &log));
    queue.Enqueue("never", exchange("never", 10, &log));
    // The exchange runs, the question waits behind it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("exchange starts"); }, 10000));
    EventServingWait::CancelAll();
    EXPECT_TRUE(queue.Drain(5000));
    EXPECT_EQ(queue.Pending(), 0);
    EXPECT_EQ(log, (QStringList{"exchange starts", "exchange ends"}));
    EventServingWait::Resume();

    // A question already asked gets the quit value.
    log.clear();
    queue.Enqueue("question", askUser("question", answer, &log));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("question asks"); }, 10000));
    EventServingWait::CancelAll();
    EXPECT_TRUE(queue.Drain(5000));
    EXPECT_EQ(log, (QStringList{"question asks", "question got -1"}));
    EventServingWait::Resume();
}

TEST(JobQueue, AWindowAJobHoldsIsFreedOnceTheJobLetsItGo)
{
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    const QPointer<QWidget> watched(window);
    {
        const EventServingWait::TDeletionPin pin(window);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_FALSE(watched.isNull());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 5000));
}

TEST(JobWorkFolder, AJobsFilesGoWithItAndAStartRemovesWhatAKilledRunLeft)
{
    qvtest::Sandbox sandbox;
    const QString work = sandbox.path(QStringLiteral("work/"));
    QDir().mkpath(work);
    QString kept;
    {
        TJobWorkFolder folder(work);
        kept = folder.Path();
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_EQ(QFileInfo(kept).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
        ASSERT_TRUE(qvtest::writeFile(kept + QStringLiteral("Offer.tif"), "II*"));
    }
    EXPECT_FALSE(QFileInfo::exists(kept));

    // A run killed mid-job (its process gone), and the folder of a run that still goes on.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const QString killed = work + QStringLiteral(".fax-%1-abcdef/").arg(child);
    ASSERT_TRUE(qvtest::writeFile(killed + QStringLiteral("Offer.tif"), "II*"));
    TJobWorkFolder running(work);
    ASSERT_TRUE(qvtest::writeFile(running.Path() + QStringLiteral("Offer.tif"), "II*"));
    EXPECT_EQ(TJobWorkFolder::RemoveLeftovers(work), 1);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(running.Path() + QStringLiteral("Offer.tif")));
}
