/*
 * Tests a single-instance lock built on lock files, with Qt's QLockFile as the other holder and as
 * the reader. Each test works in a fresh sandbox folder: left-behind files of several kinds must
 * be taken over, while a file whose holder still holds it keeps a second lock out even when the
 * file is empty. A lock can be given several paths, and two locks whose path lists share a file
 * still exclude each other. While held, the file names the holder's process id, host and program,
 * and it is gone once the holder ends.
 */
#include "client/ipc/InstanceLock.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <gtest/gtest.h>

namespace {

// One left-behind lock file: its bytes, how long ago its modification time lies, and the result a
// new lock must report.
struct LeftLock
{
    const char *name;
    QByteArray content; // what the file holds; null: there is no file
    // Seconds subtracted from now to set the file's modification time; unused when content is
    // null.
    qint64 ageSeconds;
    TInstanceLock::TResult expected;
};

} // namespace

TEST(InstanceLock, LocksWhoseHolderIsGoneAreTakenOver)
{
    // Every row must end acquired: an absent, empty or unreadable file, or one naming a process
    // not running on this host, is taken over whatever its age.
    const QList<LeftLock> table{
        {"no lock file", QByteArray(), 0, TInstanceLock::TResult::Acquired},
        {"empty, just left", QByteArray(""), 0, TInstanceLock::TResult::Acquired},
        {"empty, hours old", QByteArray(""), 5 * 3600, TInstanceLock::TResult::Acquired},
        {"unreadable name", QByteArray("\x01\x02garbage"), 60, TInstanceLock::TResult::Acquired},
        {"process that no longer runs", "2147480000\nQuorvaneClient\n" + QSysInfo::machineHostName().toUtf8() + "\n",
         60, TInstanceLock::TResult::Acquired},
    };
    for (const LeftLock &row : table) {
        // A new sandbox per row, so each row starts with only its own file at path.
        qvtest::Sandbox sandbox;
        const QString path = sandbox.path("client.lock");
        if (!row.content.isNull()) {
            ASSERT_TRUE(qvtest::writeFile(path, row.content)) << row.name;
            // The modification time is set through an open file, so the file is opened read-write
            // after its content is written.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-row.ageSeconds),
                                         QFileDevice::FileModificationTime));
        }
        TInstanceLock lock(path);
        EXPECT_EQ(lock.TryLock(), row.expected) << row.name;
        EXPECT_TRUE(lock.IsLocked()) << row.name;
    }
}

TEST(InstanceLock, ALivingHolderKeepsOthersOut)
{
    qvtest::Sandbox sandbox;
    const QString path = sandbox.path("client.lock");
    // A plain QLockFile plays the other holder; tryLock(0) tries once without waiting.
    QLockFile holder(path);
    ASSERT_TRUE(holder.tryLock(0));
    TInstanceLock second(path);
    EXPECT_EQ(second.TryLock(), TInstanceLock::TResult::HeldByAnother);
    EXPECT_FALSE(second.IsLocked());
    // The refused lock leaves the holder's file in place rather than removing it as stale.
    EXPECT_TRUE(QFile::exists(path));

    // Once the holder unlocks, the same TInstanceLock object can try again and succeeds.
    holder.unlock();
    EXPECT_EQ(second.TryLock(), TInstanceLock::TResult::Acquired);
}

// The add-ins find the running client by the name in its lock, read as QLockFile reads it; the file
// goes with the holder.
TEST(InstanceLock, TheHolderIsNamedInTheFileUntilItEnds)
{
    qvtest::Sandbox sandbox;
    const QString path = sandbox.path("client.lock");
    {
        // The holder lives only to the closing brace, and the check after it expects the file
        // removed by then.
        TInstanceLock holder(path);
        ASSERT_EQ(holder.TryLock(), TInstanceLock::TResult::Acquired);
        qint64 pid = 0;
        QString host;
        QString program;
        // getLockInfo is QLockFile's own reader, so the holder's file must follow its layout of
        // process id, host and program name.
        ASSERT_TRUE(QLockFile(path).getLockInfo(&pid, &host, &program));
        EXPECT_EQ(pid, QCoreApplication::applicationPid());
        EXPECT_EQ(host, QSysInfo::machineHostName());
        EXPECT_EQ(program, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        TInstanceLock second(path);
        EXPECT_EQ(second.TryLock(), TInstanceLock::TResult::HeldByAnother);
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(InstanceLock, AHolderThatHasNotWrittenItsNameYetKeepsOthersOut)
{
    // The holder's kernel lock is what counts, not what the file says.
    qvtest::Sandbox sandbox;
    const QString path = sandbox.path("client.lock");
    QLockFile holder(path);
    ASSERT_TRUE(holder.tryLock(0));
    // Truncating the file while the holder still holds it gives a file as empty as the takeover
    // table's rows, yet here the second lock must fail.
    ASSERT_TRUE(QFile::resize(path, 0));
    TInstanceLock second(path);
    EXPECT_EQ(second.TryLock(), TInstanceLock::TResult::HeldByAnother);
    EXPECT_TRUE(QFile::exists(path));
}

// A start made before the user's login folder existed holds the lock in the temp folder only; a
// later start that finds both folders still meets it there, and leaves nothing behind.
TEST(InstanceLock, StartsThatFindDifferentFilesMeetInTheOneTheyShare)
{
    qvtest::Sandbox sandbox;
    const QString runtime = sandbox.path("runtime.lock");
    const QString temp = sandbox.path("temp.lock");
    const struct
    {
        const char *what;
        QStringList first, second;
    } cases[] = {{"login folder appeared", {temp}, {runtime, temp}}, {"login folder gone", {runtime, temp}, {temp}}};
    for (const auto &c : cases) {
        // Both locks live for one case only, so the first case's holder has released its files
        // before the next case reuses the same paths.
        TInstanceLock first(c.first);
        ASSERT_EQ(first.TryLock(), TInstanceLock::TResult::Acquired) << c.what;
        TInstanceLock second(c.second);
        EXPECT_EQ(second.TryLock(), TInstanceLock::TResult::HeldByAnother) << c.what;
        EXPECT_FALSE(second.IsLocked()) << c.what;
        for (const QString &path : c.first)
            EXPECT_TRUE(QFile::exists(path)) << c.what;
        // A start that did not use the runtime path must find no file there after the second
        // start's refused attempt.
        if (!c.first.contains(runtime)) {
            EXPECT_FALSE(QFile::exists(runtime)) << c.what;
        }
    }
}
