#include "platform/system/ProcessRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>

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

namespace {

// Runs, not only a zombie its parent has not collected yet.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const qsizetype afterName = fields.lastIndexOf(')');
    return afterName >= 0 && fields.mid(afterName + 2, 1) != "Z";
}

} // namespace

// A program that hands its work to a process of its own (the office program's starter and its
// worker): when the runner kills it, at a stop or at the time-out, that process goes too.
TEST(ProcessRunner, WhatTheProgramStartedEndsWithIt)
{
    const struct
    {
        const char *name;
        int timeoutMs;
        bool stops;
    } cases[] = {{"a stop", 600000, true}, {"the time-out", 1500, false}};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString pidFile = folder.filePath(QString::fromLatin1(c.name).replace(' ', '-'));
        const auto worker = [&] {
            QFile file(pidFile);
            return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        };
        const TProcessResult result =
            TProcessRunner::Run("/bin/sh", {"-c", "sleep 600 & echo $! > \"$0\"; wait", pidFile}, c.timeoutMs,
                                QString(), [&] { return c.stops && worker() > 0; });
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.stopped, c.stops);
        EXPECT_EQ(result.timedOut, !c.stops);
        const qint64 pid = worker();
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(running(pid)) << "the program's worker " << pid << " runs on";
        if (running(pid))
            ::kill(pid_t(pid), SIGKILL);
    }
}
