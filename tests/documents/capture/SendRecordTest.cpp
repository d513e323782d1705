#include "documents/capture/SendRecord.h"
#include "documents/capture/CapturedJob.h"
#include "platform/settings/AtomicFile.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Writes the record as an earlier run of the program left it (it ended during the job).
void fromEarlierRun(const TSendRecord &record)
{
    QByteArray text = qvtest::readFile(record.Path());
    const qsizetype run = text.indexOf("run=");
    ASSERT_GE(run, 0);
    text.replace(run, text.indexOf('\n', run) - run, "run=earlier");
    ASSERT_TRUE(qvtest::writeFile(record.Path(), text));
}

TEST(SendRecordTest, AJobFolderRecordsEachFaxTheServerTookDurablyAndPrivately)
{
    qvtest::Sandbox sandbox;
    const QString job = sandbox.path("Printer/.job-abc");
    ASSERT_TRUE(QDir().mkpath(job));
    TSendRecord record = TSendRecord::ForJobFolder(job);
    EXPECT_FALSE(record.Exists());
    EXPECT_FALSE(record.WasSent(0));

    ASSERT_TRUE(record.MarkSent(1, 3));
    // Read again as a start after a crash reads it: only what went out counts.
    const TSendRecord later = TSendRecord::ForJobFolder(job);
    EXPECT_TRUE(later.WasSent(1));
    EXPECT_FALSE(later.WasSent(0));
    EXPECT_FALSE(later.AllSent());
    ASSERT_TRUE(record.MarkSent(0, 3));
    ASSERT_TRUE(record.MarkSent(2, 3));
    EXPECT_TRUE(later.AllSent());
    EXPECT_EQ(QFileInfo(later.Path()).permissions() & 0x0077, 0);
    // Every change replaced the record whole: no temporary copy is left beside it.
    EXPECT_EQ(QDir(job).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(later.Path()).fileName()});
    EXPECT_TRUE(TSendRecord().IsNull());
    EXPECT_FALSE(TSendRecord().WasSent(0));
}

TEST(SendRecordTest, AScanFileRecordBelongsToThatFileAsItIsAndToTheRunThatWroteIt)
{
    qvtest::Sandbox sandbox;
    const QString records = sandbox.path("data/quorvane/ScanJobs");
    const QString scan = sandbox.path("scan/order.pdf");
    ASSERT_TRUE(QDir().mkpath(sandbox.path("scan")));
    ASSERT_TRUE(qvtest::writeFile(scan, "first order"));

    TSendRecord record = TSendRecord::ForScanFile(scan, records);
    ASSERT_TRUE(record.MarkTaken());
    // The program's data folder too: the scan engine's memory beside it refuses one open to others.
    for (const QString &folder : {records, sandbox.path("data/quorvane")})
        EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << folder.toStdString();
    ASSERT_TRUE(record.MarkSent(0, 1));
    EXPECT_TRUE(TSendRecord::ForScanFile(scan, records).AllSent());
    // A file handed on again in the same run is a new job of its own.
    EXPECT_FALSE(TSendRecord::ForScanFile(scan, records).FromEarlierRun());
    TSendRecord again = TSendRecord::ForScanFile(scan, records);
    ASSERT_TRUE(again.MarkTaken());
    EXPECT_FALSE(again.WasSent(0));

    // An earlier run that ended after the server took the fax: the next start knows it.
    ASSERT_TRUE(again.MarkSent(0, 1));
    fromEarlierRun(again);
    TSendRecord afterCrash = TSendRecord::ForScanFile(scan, records);
    EXPECT_TRUE(afterCrash.FromEarlierRun());
    EXPECT_TRUE(afterCrash.AllSent());
    // Taken up again, what the earlier run sent stays sent.
    ASSERT_TRUE(afterCrash.MarkTaken());
    EXPECT_TRUE(afterCrash.WasSent(0));

    // A new file under the same name (other content, other time) has no record; the old record
    // goes once its file has gone or changed.
    ASSERT_TRUE(qvtest::writeFile(scan, "second, longer order"));
    EXPECT_FALSE(TSendRecord::ForScanFile(scan, records).Exists());
    EXPECT_FALSE(TSendRecord::ForScanFile(scan, records).WasSent(0));
    const QString other = sandbox.path("scan/other.pdf");
    ASSERT_TRUE(qvtest::writeFile(other, "other"));
    ASSERT_TRUE(TSendRecord::ForScanFile(other, records).MarkTaken());
    TSendRecord::RemoveFinishedScanRecords(records);
    EXPECT_EQ(QDir(records).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(TSendRecord::ForScanFile(other, records).Exists());
    ASSERT_TRUE(QFile::remove(other));
    TSendRecord::RemoveFinishedScanRecords(records);
    EXPECT_TRUE(QDir(records).entryList(QDir::Files).isEmpty());
}

// Each fax goes taken -> in doubt (the end of its mail went to the server) -> sent; a run that ended
// in between leaves the state it had reached for the next start, Message-ID and all.
TEST(SendRecordTest, AFaxIsInDoubtFromTheEndOfItsMailUntilTheServerTookIt)
{
    qvtest::Sandbox sandbox;
    const QString job = sandbox.path("Printer/.job-doubt");
    ASSERT_TRUE(QDir().mkpath(job));
    const TSendRecord record = TSendRecord::ForJobFolder(job);
    ASSERT_TRUE(record.MarkTaken());
    EXPECT_TRUE(record.InDoubt().isEmpty());

    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    ASSERT_TRUE(record.MarkInDoubt(1, 2, "<{1234-ABCD}@example>"));
    ASSERT_TRUE(record.MarkInDoubt(0, 2, "<{FFFF}@example>"));
    fromEarlierRun(record);
    const TSendRecord afterCrash = TSendRecord::ForJobFolder(job);
    ASSERT_TRUE(afterCrash.MarkTaken()); // taken up again: the doubt stays
    TSendRecord::TDoubt doubt;
    ASSERT_TRUE(afterCrash.IsInDoubt(1, &doubt));
    EXPECT_EQ(doubt.messageId, "<{1234-ABCD}@example>");
    EXPECT_GE(doubt.since, before);
    EXPECT_LE(doubt.since, QDateTime::currentDateTime());
    EXPECT_FALSE(afterCrash.WasSent(1));
    EXPECT_EQ(afterCrash.InDoubt().size(), 2);

    // The server's answer ends the doubt of that fax alone.
    ASSERT_TRUE(afterCrash.MarkSent(1, 2));
    EXPECT_FALSE(afterCrash.IsInDoubt(1));
    EXPECT_TRUE(afterCrash.WasSent(1));
    EXPECT_TRUE(afterCrash.IsInDoubt(0));
    EXPECT_FALSE(afterCrash.AllSent());
    ASSERT_TRUE(afterCrash.MarkSent(0, 2));
    EXPECT_TRUE(afterCrash.InDoubt().isEmpty());
    EXPECT_TRUE(afterCrash.AllSent());

    // A job handed on again in the same run starts afresh; a record without a path doubts nothing.
    ASSERT_TRUE(record.MarkInDoubt(0, 1, "<{ABC}@example>"));
    ASSERT_TRUE(record.MarkTaken());
    EXPECT_FALSE(record.IsInDoubt(0));
    EXPECT_FALSE(TSendRecord().IsInDoubt(0));
}

// A change that cannot reach the disk is reported, never taken for a record (the mail would go
// without it), and leaves what was recorded before; one that can is synced before it counts.
TEST(SendRecordTest, AChangeThatCannotBeWrittenIsReportedAndEveryOtherIsSynced)
{
    qvtest::Sandbox sandbox;
    const QString job = sandbox.path("Printer/.job-sync");
    ASSERT_TRUE(QDir().mkpath(job));
    const TSendRecord record = TSendRecord::ForJobFolder(job);
    const qint64 syncedBefore = AtomicFile::durableWriteCount();
    ASSERT_TRUE(record.MarkTaken());
    ASSERT_TRUE(record.MarkInDoubt(0, 2, "<{A}@example>"));
    EXPECT_EQ(AtomicFile::durableWriteCount() - syncedBefore, 2);

    // Folders that take no file, also for root: a job folder gone meanwhile, a data folder below
    // a plain file.
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("plain"), "x"));
    const QString scan = sandbox.path("order.pdf");
    ASSERT_TRUE(qvtest::writeFile(scan, "order"));
    const TSendRecord gone = TSendRecord::ForJobFolder(sandbox.path("Printer/.job-gone"));
    const TSendRecord blocked = TSendRecord::ForScanFile(scan, sandbox.path("plain/ScanJobs"));
    for (const TSendRecord &unwritable : {gone, blocked}) {
        SCOPED_TRACE(unwritable.Path().toStdString());
        EXPECT_FALSE(unwritable.MarkTaken());
        EXPECT_FALSE(unwritable.MarkInDoubt(0, 1, "<{B}@example>"));
        EXPECT_FALSE(unwritable.MarkSent(0, 1));
        EXPECT_FALSE(unwritable.Exists());
    }

    // A folder made read-only keeps the record it holds, whole.
    const QString stuck = sandbox.path("Printer/.job-stuck");
    ASSERT_TRUE(QDir().mkpath(stuck));
    const TSendRecord earlier = TSendRecord::ForJobFolder(stuck);
    ASSERT_TRUE(earlier.MarkInDoubt(0, 1, "<{C}@example>"));
    const QByteArray before = qvtest::readFile(earlier.Path());
    ASSERT_TRUE(QFile::setPermissions(stuck, QFile::ReadOwner | QFile::ExeOwner));
    if (!QFileInfo(stuck).isWritable()) { // root writes anyway
        EXPECT_FALSE(earlier.MarkSent(0, 1));
        EXPECT_EQ(qvtest::readFile(earlier.Path()), before);
        EXPECT_TRUE(earlier.IsInDoubt(0));
    }
    ASSERT_TRUE(QFile::setPermissions(stuck, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// A client killed while it wrote a job's record leaves the record's lock file and maybe a copy
// not yet renamed beside it: the job handled at the next start still takes its whole folder away.
TEST(SendRecordTest, AJobHandledAfterAKillDuringItsRecordsWriteLeavesNoFolder)
{
    qvtest::Sandbox sandbox;
    const QString job = sandbox.path("Printer/.job-killed");
    ASSERT_TRUE(QDir().mkpath(job));
    const TSendRecord record = TSendRecord::ForJobFolder(job);
    ASSERT_TRUE(record.MarkInDoubt(0, 1, QStringLiteral("<id@example.test>")));
    ASSERT_TRUE(qvtest::writeFile(record.Path() + ".lock", {}));
    ASSERT_TRUE(qvtest::writeFile(
        QFileInfo(record.Path()).absolutePath() + "/." + QFileInfo(record.Path()).fileName() + ".a1B2c3", "half"));
    ASSERT_TRUE(qvtest::writeFile(job + "/Order.tif", "II*"));
    {
        TCapturedJob handled;
        handled.SetFolder(job, job + "/Order.tif", QString());
    }
    EXPECT_FALSE(QFileInfo::exists(job)) << QDir(job).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

} // namespace
