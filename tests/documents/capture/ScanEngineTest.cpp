/*
 * Exercises the scan engine's log, its name escaping, its folder handling and its error-name
 * helper, each against a sandbox folder of its own. The log tests replace the log clock so that
 * stamps, day headers and month rollover are fixed, then read the log file back as text. The
 * engine tests point a TScanEngine at a scan folder with its error folder inside it, give it a job
 * callback that records names and returns an outcome, and pump the event loop until the file
 * system shows the result, since jobs are handed to the GUI thread. File removal, the
 * processed-memory file, the language and the size limit are swapped in where a case needs them.
 */
#include "documents/capture/ScanEngine.h"
#include "documents/capture/ScanEngineLog.h"
#include "documents/capture/ScanEngineThread.h"
#include "documents/capture/SendRecord.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"

#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns when done() holds or the time is up, whichever comes first, so callers still assert
// afterwards. With a predicate that is always false it becomes a fixed wait that keeps queued
// events, and so the engine's job calls, running.
void serveEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// SetUp installs a clock the test controls and starts the log at info level in a folder that does
// not exist yet. TearDown removes that clock so later tests use real time.
class ScanEngineLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = sandbox.path(QStringLiteral("errors"));
        // The lambda reads the member at each call, so assigning clock inside a test moves the
        // log's time from the next write on.
        SetScanEngineLogClock([this] { return clock; });
        InitScanEngineLog(folder, sllInfo);
    }
    void TearDown() override { SetScanEngineLogClock(nullptr); }

    // Reads only the current log file, not the month files moved aside.
    QString log() const { return QString::fromUtf8(qvtest::readFile(folder + QStringLiteral("/ScanEngineLog.txt"))); }

    qvtest::Sandbox sandbox;
    QString folder;
    // The expected stamps below are this value written as day.month.year
    // hours:minutes:seconds:milliseconds. The clock sits on the last day of a month so the next
    // test reaches a new month in one step.
    QDateTime clock{QDate(2026, 3, 31), QTime(10, 11, 12, 345)};
};

TEST_F(ScanEngineLogTest, LinesHaveTheirStampTagAndIndentedContinuation)
{
    // Each line ends in CR LF. Tagged levels put two blanks on either side of the tag, plain lines
    // get four blanks where a tag would be, and the continuation of a multi-line text is indented
    // by ten blanks. Debug and full levels are below the info level set in SetUp and leave the
    // file unchanged.
    const struct
    {
        QString text;
        int level;
        QString line; // empty: not written
    } cases[] = {
        {QStringLiteral("Processing /s/a.pdf"), sllInfo,
         QStringLiteral("31.03.2026 10:11:12:345  [INFO]  Processing /s/a.pdf\r\n")},
        {QStringLiteral("Processing failed: x"), sllError,
         QStringLiteral("31.03.2026 10:11:12:345  [ERROR]  Processing failed: x\r\n")},
        {QStringLiteral("plain"), sllPlain, QStringLiteral("31.03.2026 10:11:12:345    plain\r\n")},
        {QStringLiteral("two\nlines"), sllInfo,
         QStringLiteral("31.03.2026 10:11:12:345  [INFO]  two\r\n          lines\r\n")},
        {QStringLiteral("Iteration"), sllDebug, QString()},
        {QStringLiteral("full"), sllFull, QString()},
    };
    for (const auto &c : cases) {
        // Measuring the size first lets each case check only what its own write appended; for the
        // first case that also includes the day header.
        const qsizetype before = log().size();
        WriteScanEngineLog(c.text, c.level);
        // The first line of the file comes behind the day header.
        if (c.line.isEmpty())
            EXPECT_EQ(log().size(), before) << c.text.toStdString();
        else
            EXPECT_TRUE(log().mid(before).endsWith(c.line)) << log().mid(before).toStdString();
    }
    // One day header, before the first line of the new file: dashes, date and time, dashes, with
    // no blank between the dashes and the date.
    const QString dashes(40, QLatin1Char('-'));
    // The header uses the default locale's short date and long time, so the expectation is built
    // with the same locale rather than from a fixed text.
    const QLocale locale;
    EXPECT_TRUE(log().startsWith(QStringLiteral("\r\n") + dashes + locale.toString(clock.date(), QLocale::ShortFormat) +
                                 QLatin1Char(' ') + locale.toString(clock.time(), QLocale::LongFormat) + dashes +
                                 QStringLiteral("\r\n\r\n")))
        << log().left(120).toStdString();
    // Two runs of forty dashes make exactly one header; a second header would make four.
    EXPECT_EQ(log().count(dashes), 2);
}

TEST_F(ScanEngineLogTest, NewDayGetsAHeaderAndNewMonthMovesTheFileAside)
{
    WriteScanEngineLog(QStringLiteral("March"), sllInfo);
    clock = QDateTime(QDate(2026, 4, 1), QTime(8, 0));
    // This write comes after the month changed, so the old file is moved aside under a year-month
    // prefix and the current file starts again with a header.
    WriteScanEngineLog(QStringLiteral("April"), sllInfo);
    const QString moved = folder + QStringLiteral("/2026-03-ScanEngineLog.txt");
    ASSERT_TRUE(QFileInfo::exists(moved));
    EXPECT_TRUE(qvtest::readFile(moved).contains("March"));
    EXPECT_FALSE(log().contains(QStringLiteral("March")));
    EXPECT_TRUE(log().startsWith(QStringLiteral("\r\n") + QString(40, QLatin1Char('-'))));

    clock = QDateTime(QDate(2026, 4, 2), QTime(8, 0));
    WriteScanEngineLog(QStringLiteral("next day"), sllInfo);
    // Four dash runs: the header of the new month's file and the header for the new day.
    EXPECT_EQ(log().count(QString(40, QLatin1Char('-'))), 4);

    // The same month of another year is another month; an existing month file is appended to.
    clock = QDateTime(QDate(2027, 4, 2), QTime(8, 0));
    // An older file planted under the name the rollover will use shows that moved lines are
    // appended behind its content rather than replacing it.
    qvtest::writeFile(folder + QStringLiteral("/2026-04-ScanEngineLog.txt"), "earlier\r\n");
    WriteScanEngineLog(QStringLiteral("a year later"), sllInfo);
    const QByteArray april = qvtest::readFile(folder + QStringLiteral("/2026-04-ScanEngineLog.txt"));
    EXPECT_TRUE(april.startsWith("earlier\r\n"));
    EXPECT_TRUE(april.contains("next day"));
    // After the year jump the current file holds only the new line, because the previous lines
    // went into the existing month file.
    EXPECT_FALSE(log().contains(QStringLiteral("next day")));
}

TEST_F(ScanEngineLogTest, ALogPlacedAsALinkOrASecondNameIsNeverWrittenThrough)
{
    // What another user could have left where the log goes: the user's own file must stay as it is.
    const QString target = sandbox.path(QStringLiteral("target.txt"));
    const QString logFile = folder + QStringLiteral("/ScanEngineLog.txt");
    const struct
    {
        const char *what;
        std::function<bool()> plant;
    } cases[] = {
        {"symbolic link", [&] { return QFile::link(target, logFile); }},
        {"hard link",
         [&] { return ::link(QFile::encodeName(target).constData(), QFile::encodeName(logFile).constData()) == 0; }},
    };
    // Each case rebuilds the setting from scratch: the folder exists, the target holds its known
    // content, any earlier log is removed, and then the link is planted at the log's path.
    for (const auto &c : cases) {
        QDir().mkpath(folder);
        qvtest::writeFile(target, "private\n");
        QFile::remove(logFile);
        // ASSERT ends the test if the link cannot be made, so a pass never comes from a case that
        // was not set up.
        ASSERT_TRUE(c.plant()) << c.what;
        WriteScanEngineLog(QStringLiteral("Processing x"), sllInfo);
        // Only the target's content is checked; whether the logger drops the line or writes
        // somewhere else is left open.
        EXPECT_EQ(qvtest::readFile(target), "private\n") << c.what;
    }
}

TEST_F(ScanEngineLogTest, AFolderOthersMayWriteGetsNoLog)
{
    // The folder is made first so its mode can be opened to everyone before the first write.
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    // While group and others may write the folder, the logger creates no file.
    WriteScanEngineLog(QStringLiteral("Processing x"), sllInfo);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ScanEngineLog.txt")));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // The folder is checked again at each write, so narrowing its mode to the owner is enough for
    // the next line to be logged.
    WriteScanEngineLog(QStringLiteral("Processing x"), sllInfo);
    EXPECT_TRUE(log().contains(QStringLiteral("Processing x")));
}

TEST(ScanEngineLogName, ControlCharactersAreEscaped)
{
    // Line feeds, carriage returns and tabs become a backslash and a letter, other control
    // characters become \x and hex digits, and a literal backslash is doubled so real and escaped
    // backslashes stay apart. Of the two non-ASCII characters in the last name, only the line
    // separator is escaped.
    const struct
    {
        QString name;
        QString logged;
    } cases[] = {
        {QStringLiteral("/s/a b.pdf"), QStringLiteral("/s/a b.pdf")},
        {QStringLiteral("/s/inj\necho INJECTED\n.pdf"), QStringLiteral("/s/inj\\necho INJECTED\\n.pdf")},
        {QStringLiteral("/s/cr\rtab\t.pdf"), QStringLiteral("/s/cr\\rtab\\t.pdf")},
        {QStringLiteral("/s/esc\x1b[2J.pdf"), QStringLiteral("/s/esc\\x1b[2J.pdf")},
        {QStringLiteral("/s/back\\n.pdf"), QStringLiteral("/s/back\\\\n.pdf")},
        {QString::fromUtf8("/s/\xc3\xa4\xe2\x80\xa8.pdf"),
         QString::fromUtf8("/s/\xc3\xa4") + QStringLiteral("\\x2028.pdf")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScanEngineLogName(c.name), c.logged) << c.name.toStdString();
}

// The error folder sits inside the scan folder, as in the default layout, and both paths end in a
// slash so names are appended directly. Because sandbox is declared before engine, it is destroyed
// after the engine.
class ScanEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scan = sandbox.path(QStringLiteral("scan/"));
        errors = sandbox.path(QStringLiteral("scan/error/"));
        QDir().mkpath(scan);
        engine.SetScanDirectory(scan);
        engine.SetErrorDirectory(errors);
    }
    // Tests that already stopped the engine reach this second Stop, so Stop has to accept an
    // engine that is already stopped.
    void TearDown() override { engine.Stop(); }

    QString log() const { return QString::fromUtf8(qvtest::readFile(errors + QStringLiteral("ScanEngineLog.txt"))); }

    qvtest::Sandbox sandbox;
    QString scan;
    QString errors;
    TScanEngine engine;
    // Holds the names handed to the job callbacks in call order; tests compare it whole to catch
    // both extra and missing sends.
    QStringList sent;
};

TEST_F(ScanEngineTest, SentFilesAreDeletedAndLogged)
{
    // Only the two plain document names are jobs; the hidden file and the one with a
    // partial-download suffix must stay untouched.
    for (const char *name : {"a.pdf", "b.tif", ".hidden.pdf", "c.pdf.part"})
        qvtest::writeFile(scan + QString::fromLatin1(name), "x");
    engine.SetOnJobSend([this](const QString &file) {
        // The callback runs on the application's main thread, not on the engine's worker.
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        sent << QFileInfo(file).fileName();
        return TFaxSendOutcome::Sent;
    });
    engine.Start();
    EXPECT_EQ(engine.State(), ssStarted);
    // b.tif being gone marks the end of the work; the exact list below also requires a.pdf to come
    // before b.tif.
    serveEventsUntil([&] { return !QFileInfo::exists(scan + QStringLiteral("b.tif")); }, 15000);
    EXPECT_EQ(sent, (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.tif")}));
    EXPECT_FALSE(QFileInfo::exists(scan + QStringLiteral("a.pdf")));
    EXPECT_TRUE(QFileInfo::exists(scan + QStringLiteral(".hidden.pdf")));
    EXPECT_TRUE(QFileInfo::exists(scan + QStringLiteral("c.pdf.part")));
    // The engine is stopped before the log is read so that the stop lines are already in the file.
    engine.Stop();
    const QString text = log();
    for (const QString &name : {QStringLiteral("a.pdf"), QStringLiteral("b.tif")}) {
        EXPECT_TRUE(text.contains(QStringLiteral("[INFO]  Processing %1%2").arg(scan, name)));
        EXPECT_TRUE(text.contains(QStringLiteral("[INFO]  Successfull processing: %1%2").arg(scan, name)));
        EXPECT_TRUE(text.contains(QStringLiteral("[INFO]  Delete file %1%2").arg(scan, name)));
    }
    for (const char *line : {"Starting Scan Engine...", "Scan Engine started", "Stopping thread...", "Thread stopped",
                             "Scan Engine stopped"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line;
    EXPECT_TRUE(text.contains(QStringLiteral("Scan dir: ") + scan));
    EXPECT_FALSE(text.contains(QStringLiteral("Iteration")));
}

// A file and the record of its faxes are one unit of work: once the file has gone its way (sent,
// or set aside), its record goes too; a job the end of the program cut off leaves both for the
// next start, and the engine takes the file again.
TEST_F(ScanEngineTest, AFilesRecordGoesWithItAndACutOffJobLeavesBothForTheNextStart)
{
    // CutOff stands for a job the end of the program interrupted: the file and its record must
    // both survive, and the engine must take the file a second time.
    const struct
    {
        const char *name;
        TFaxSendOutcome result;
        bool fileStays;
    } cases[] = {{"sent", TFaxSendOutcome::Sent, false},
                 {"failed", TFaxSendOutcome::Failed, false},
                 {"cut off", TFaxSendOutcome::CutOff, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = scan + QStringLiteral("order.pdf");
        ASSERT_TRUE(qvtest::writeFile(file, c.name));
        QString record;
        int jobs = 0;
        // The callback builds and marks the record itself, so the test can then check that the
        // engine removed or kept the very path it used.
        engine.SetOnJobSend([&](const QString &taken) {
            const TSendRecord sendRecord = TSendRecord::ForScanFile(taken);
            sendRecord.MarkTaken();
            record = sendRecord.Path();
            ++jobs;
            return c.result;
        });
        engine.Start();
        // For a cut-off job the wait is for the second take; for the other outcomes it is for the
        // file to leave the scan folder.
        serveEventsUntil([&] { return jobs >= (c.fileStays ? 2 : 1) && (c.fileStays || !QFileInfo::exists(file)); },
                         15000);
        engine.Stop();
        ASSERT_FALSE(record.isEmpty());
        EXPECT_EQ(QFileInfo::exists(file), c.fileStays);
        EXPECT_EQ(QFileInfo::exists(record), c.fileStays);
        // Taken again on a later pass (as by the next start), as the job never ended.
        EXPECT_EQ(jobs, c.fileStays ? 2 : 1);
        // Clearing the file, the error folder and finished records lets the next case start empty
        // with the same file name.
        QFile::remove(file);
        QDir(errors).removeRecursively();
        TSendRecord::RemoveFinishedScanRecords();
    }
}

TEST_F(ScanEngineTest, FailedFileMovesToTheNextFreeErrorName)
{
    QDir().mkpath(errors);
    // With a.pdf and a_2.pdf already taken, the failed file must land in a_3.pdf and keep its
    // content.
    qvtest::writeFile(errors + QStringLiteral("a.pdf"), "old");
    qvtest::writeFile(errors + QStringLiteral("a_2.pdf"), "old");
    qvtest::writeFile(scan + QStringLiteral("a.pdf"), "new");
    engine.SetOnJobSend([this](const QString &file) {
        sent << file;
        return TFaxSendOutcome::Failed;
    });
    engine.Start();
    serveEventsUntil([&] { return QFileInfo::exists(errors + QStringLiteral("a_3.pdf")); }, 10000);
    EXPECT_EQ(qvtest::readFile(errors + QStringLiteral("a_3.pdf")), "new");
    EXPECT_FALSE(QFileInfo::exists(scan + QStringLiteral("a.pdf")));
    engine.Stop();
    EXPECT_TRUE(log().contains(QStringLiteral("[ERROR]  Processing failed: %1a.pdf").arg(scan)));
    EXPECT_TRUE(log().contains(QStringLiteral("[INFO]  Move file to error dir: %1a.pdf").arg(scan)));
}

// A file that did not go: the engine's line says so in the program's language, with the reason its
// job gave the person (on the line's one line).
TEST_F(ScanEngineTest, AFailedFilesLineIsInTheProgramsLanguageWithItsReason)
{
    // The line break in the first reason comes out as a blank so the entry stays on one line. An
    // empty reason leaves no colon after the name.
    const struct
    {
        const char *language;
        const char *reason;
        const char *line; // after the folder and the file's name
    } cases[] = {
        {"Deutsch", "Faxnummer 0301234: 554 Nummer\nabgelehnt",
         "[ERROR]  Verarbeitung fehlgeschlagen: %1.pdf: Faxnummer 0301234: 554 Nummer abgelehnt\r\n"},
        {"Deutsch", "", "[ERROR]  Verarbeitung fehlgeschlagen: %1.pdf\r\n"},
        {"English", "Fax number 0301234: 554 no such number",
         "[ERROR]  Processing failed: %1.pdf: Fax number 0301234: 554 no such number\r\n"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // A new name per case keeps an earlier case's moved file from satisfying the next wait.
        const QString name = QStringLiteral("failed%1").arg(++n);
        ASSERT_TRUE(
            LoadLanguage(QString::fromLatin1(c.language), qvtest::sourcePath(QStringLiteral("data/Languages"))));
        qvtest::writeFile(scan + name + QStringLiteral(".pdf"), "x");
        const QString reason = QString::fromUtf8(c.reason);
        // The two-argument callback reports the outcome and the reason through done instead of
        // returning a value.
        engine.SetOnJobSend([reason](const QString &, const TJobDone &done) { done(TFaxSendOutcome::Failed, reason); });
        engine.Start();
        serveEventsUntil([&] { return QFileInfo::exists(errors + name + QStringLiteral(".pdf")); }, 10000);
        engine.Stop();
        // Unloading after each case keeps one case's language from carrying over into the next.
        UnloadLanguage();
        EXPECT_TRUE(log().contains(QString::fromUtf8(c.line).arg(scan + name))) << log().toStdString();
    }
    // The first file failed under the German texts, so no English line names it.
    EXPECT_FALSE(log().contains(QStringLiteral("Processing failed: %1failed1").arg(scan)));
}

TEST_F(ScanEngineTest, FileThatCannotBeDeletedIsNotSentTwice)
{
    qvtest::writeFile(scan + QStringLiteral("stuck.pdf"), "x");
    // The remover reports failure for every file, so the sent file stays in the scan folder for
    // each later pass.
    engine.SetFileRemover([](const QString &) { return false; });
    engine.SetOnJobSend([this](const QString &file) {
        sent << file;
        return TFaxSendOutcome::Sent;
    });
    engine.Start();
    serveEventsUntil([&] { return false; }, 9000); // four passes and more
    // The engine remembers a file it could not delete and does not hand it on again.
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(ScanEngineTest, StopEndsWithinTheFileGapAndEmptyFoldersDoNotStart)
{
    for (const char *name : {"a.pdf", "b.pdf", "c.pdf"})
        qvtest::writeFile(scan + QString::fromLatin1(name), "x");
    engine.SetOnJobSend([this](const QString &file) {
        sent << file;
        return TFaxSendOutcome::Sent;
    });
    engine.Start();
    // The wait ends at the first send, which leaves two files still to go when Stop is called.
    serveEventsUntil([&] { return !sent.isEmpty(); }, 10000);
    ASSERT_EQ(sent.size(), 1);
    QElapsedTimer timer;
    timer.start();
    engine.Stop();
    // Stop must return within the gap between files instead of working through the rest.
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_EQ(engine.State(), ssStoped);

    TScanEngine idle;
    idle.SetScanDirectory(scan);
    // An error folder setting of only blanks keeps the engine stopped even with files waiting.
    idle.SetErrorDirectory(QStringLiteral("  "));
    idle.Start();
    EXPECT_EQ(idle.State(), ssStoped);
}

TEST_F(ScanEngineTest, ARestartDuringAJobLetsTheJobFinishAndSendsTheFileOnce)
{
    // As a settings save from inside a job's wait does: the engine stops and starts again while
    // the job runs below on the GUI thread.
    qvtest::writeFile(scan + QStringLiteral("a.pdf"), "x");
    int calls = 0;
    // The first call restarts the engine from inside the job and keeps the event loop running, so
    // a new worker scans while a.pdf is still in hand.
    engine.SetOnJobSend([&](const QString &file) {
        sent << file;
        if (++calls == 1) {
            engine.Start();
            serveEventsUntil([] { return false; }, 5000); // the new worker passes twice meanwhile
        }
        return TFaxSendOutcome::Sent;
    });
    engine.Start();
    serveEventsUntil([&] { return !QFileInfo::exists(scan + QStringLiteral("a.pdf")); }, 15000);
    // Waiting past the deletion gives the engine time for further passes, none of which may send
    // the file again.
    serveEventsUntil([] { return false; }, 5000);
    EXPECT_EQ(sent.size(), 1) << sent.join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(scan + QStringLiteral("a.pdf")));
    // The restart made inside the job leaves the engine started.
    EXPECT_EQ(engine.State(), ssStarted);
    EXPECT_TRUE(log().contains(QStringLiteral("[INFO]  Delete file %1a.pdf").arg(scan)));
}

TEST_F(ScanEngineTest, WhatWasHandedOnIsRememberedAcrossEnginesAndClientStarts)
{
    // Every run shares this memory file, which carries what was handed on from one engine to the
    // next.
    const QString memory = sandbox.path(QStringLiteral("data/quorvane/ScanEngineProcessed.txt"));
    qvtest::writeFile(scan + QStringLiteral("theirs.pdf"), "x");
    qvtest::writeFile(scan + QStringLiteral("edit.pdf"), "x");
    const auto run = [&] {
        // A new engine each time, as after a client start; the files cannot be deleted (another
        // user's files in a shared folder).
        TScanEngine fresh;
        fresh.SetScanDirectory(scan);
        fresh.SetErrorDirectory(errors);
        fresh.SetMemoryFile(memory);
        fresh.SetFileRemover([](const QString &) { return false; });
        fresh.SetOnJobSend([&](const QString &file) {
            sent << QFileInfo(file).fileName();
            // edit.pdf is reported as opened for editing and every other file as sent; with the
            // failing remover, the sent file also stays in the folder.
            return file.endsWith(QLatin1String("edit.pdf")) ? TFaxSendOutcome::OpenedForEditing : TFaxSendOutcome::Sent;
        });
        fresh.Start();
        serveEventsUntil([] { return false; }, 7000);
        fresh.Stop();
    };
    // in a German program the engine's own lines are German; the fixed lines stay as they are
    ASSERT_TRUE(LoadLanguage(QStringLiteral("Deutsch"), qvtest::sourcePath(QStringLiteral("data/Languages"))));
    run();
    UnloadLanguage();
    // The first run hands on each file once, in this order.
    EXPECT_EQ(sent, (QStringList{QStringLiteral("edit.pdf"), QStringLiteral("theirs.pdf")}));
    EXPECT_TRUE(
        log().contains(QStringLiteral("Zum Bearbeiten geöffnet, im Scan-Ordner belassen: %1edit.pdf").arg(scan)))
        << log().toStdString();
    EXPECT_TRUE(
        log().contains(QStringLiteral("Löschen fehlgeschlagen, wird nicht erneut gesendet: %1theirs.pdf").arg(scan)));
    EXPECT_FALSE(log().contains(QStringLiteral("Opened for editing")));
    EXPECT_TRUE(log().contains(QStringLiteral("Processing %1edit.pdf").arg(scan)));
    // The second run, reading the same memory file, hands on nothing.
    run();
    EXPECT_EQ(sent.size(), 2) << sent.join(' ').toStdString();
    // Opened for editing: left where it was, not set aside as failed.
    EXPECT_TRUE(QFileInfo::exists(scan + QStringLiteral("edit.pdf")));
    EXPECT_FALSE(QFileInfo::exists(errors + QStringLiteral("edit.pdf")));
    EXPECT_FALSE(log().contains(QStringLiteral("Processing failed")));
    // A changed file is a new job.
    qvtest::writeFile(scan + QStringLiteral("edit.pdf"), "changed");
    run();
    EXPECT_EQ(sent.size(), 3) << sent.join(' ').toStdString();
}

TEST_F(ScanEngineTest, AFileOverTheSizeLimitIsSetAsideUnread)
{
    // The limit is set in megabytes and reported in bytes: 1 × 1024 × 1024 = 1048576.
    SetMaxDocumentSizeMB(1);
    QFile big(scan + QStringLiteral("huge.pdf"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The file is twice the limit.
    ASSERT_TRUE(big.resize(2 * 1024 * 1024)); // sparse: nothing is written
    big.close();
    qvtest::writeFile(scan + QStringLiteral("small.pdf"), "x");
    engine.SetOnJobSend([this](const QString &file) {
        sent << QFileInfo(file).fileName();
        return TFaxSendOutcome::Sent;
    });
    engine.Start();
    // The wait needs both the move of the big file and a send, so neither order is assumed.
    serveEventsUntil([&] { return QFileInfo::exists(errors + QStringLiteral("huge.pdf")) && !sent.isEmpty(); }, 15000);
    engine.Stop();
    EXPECT_EQ(sent, QStringList{QStringLiteral("small.pdf")});
    // The file is moved whole into the error folder and never reaches the callback.
    EXPECT_EQ(QFileInfo(errors + QStringLiteral("huge.pdf")).size(), 2 * 1024 * 1024);
    EXPECT_FALSE(QFileInfo::exists(scan + QStringLiteral("huge.pdf")));
    EXPECT_TRUE(
        log().contains(QStringLiteral("[ERROR]  File larger than 1048576 bytes, not sent: %1huge.pdf").arg(scan)))
        << log().toStdString();
}

TEST_F(ScanEngineTest, AFileOfAnotherUserInASharedFolderIsSetAsideUnsent)
{
    const passwd *other = ::getpwnam("nobody");
    if (::geteuid() != 0 || !other)
        GTEST_SKIP() << "needs root and the user nobody to give a file to another user";
    // A folder every local user can write into, as scanners' shared folders are.
    ::chmod(QFile::encodeName(sandbox.root()).constData(), 0711);
    ::chmod(QFile::encodeName(scan).constData(), 01777);
    // The sandbox root allows traversal only, and the scan folder is world-writable with the
    // sticky bit, as a shared folder is; the planted file is then given to another user.
    qvtest::writeFile(scan + QStringLiteral("planted.pdf"), "x");
    ASSERT_EQ(
        ::chown(QFile::encodeName(scan + QStringLiteral("planted.pdf")).constData(), other->pw_uid, other->pw_gid), 0);
    qvtest::writeFile(scan + QStringLiteral("own.pdf"), "x");
    engine.SetOnJobSend([this](const QString &file) {
        sent << QFileInfo(file).fileName();
        return TFaxSendOutcome::Sent;
    });
    engine.Start();
    serveEventsUntil([&] { return QFileInfo::exists(errors + QStringLiteral("planted.pdf")) && !sent.isEmpty(); },
                     15000);
    serveEventsUntil([] { return false; }, 2500); // a further pass sends nothing more
    engine.Stop();
    EXPECT_EQ(sent, QStringList{QStringLiteral("own.pdf")});
    EXPECT_TRUE(QFileInfo::exists(errors + QStringLiteral("planted.pdf")));
    EXPECT_FALSE(QFileInfo::exists(scan + QStringLiteral("planted.pdf")));
    // The log names the file's owner by user name.
    EXPECT_TRUE(
        log().contains(QStringLiteral("[ERROR]  File of another user (nobody), not sent: %1planted.pdf").arg(scan)))
        << log().toStdString();
}

TEST_F(ScanEngineTest, AnErrorFolderThatIsTheScanFolderIsRefused)
{
    QDir().mkpath(scan + QStringLiteral("sub"));
    QFile::link(scan, sandbox.path(QStringLiteral("link-to-scan")));
    // Three spellings of the scan folder: the path itself, a path through a subfolder and back,
    // and a symbolic link. Each must be recognised as the same folder.
    const QStringList refused = {scan, scan + QStringLiteral("sub/.."), sandbox.path(QStringLiteral("link-to-scan"))};
    for (const QString &errorDir : refused) {
        TScanEngine same;
        same.SetScanDirectory(scan);
        same.SetErrorDirectory(errorDir);
        same.Start();
        EXPECT_EQ(same.State(), ssStoped) << errorDir.toStdString();
    }
    // Nothing was written where it would come back as a job.
    EXPECT_TRUE(QDir(scan).entryList(QDir::Files).isEmpty());
    // The error folder below the scan folder (the default) is no part of its files.
    engine.Start();
    EXPECT_EQ(engine.State(), ssStarted);
}

TEST_F(ScanEngineTest, AFileNameWithLineBreaksGivesOneLogLine)
{
    const QString name = QStringLiteral("inj\necho INJECTED\n.pdf");
    qvtest::writeFile(scan + name, "x");
    engine.SetOnJobSend([this](const QString &file) {
        sent << file;
        return TFaxSendOutcome::Failed;
    });
    engine.Start();
    serveEventsUntil([&] { return !QFileInfo::exists(scan + name); }, 10000);
    engine.Stop();
    EXPECT_TRUE(QFileInfo::exists(errors + name));
    const QString text = log();
    // Splitting on the log's CR LF line ends shows whether the line breaks in the name opened new
    // lines.
    for (const QString &line : text.split(QStringLiteral("\r\n")))
        EXPECT_FALSE(line.trimmed().startsWith(QStringLiteral("echo"))) << line.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[INFO]  Processing %1inj\\necho INJECTED\\n.pdf\r\n").arg(scan)))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("[ERROR]  Processing failed: %1inj\\necho INJECTED\\n.pdf\r\n").arg(scan)));
}

TEST_F(ScanEngineTest, TheErrorFolderAndLogItMakesArePrivate)
{
    qvtest::writeFile(scan + QStringLiteral("a.pdf"), "x");
    engine.SetOnJobSend([](const QString &) { return TFaxSendOutcome::Failed; });
    engine.Start();
    serveEventsUntil([&] { return QFileInfo::exists(errors + QStringLiteral("a.pdf")); }, 10000);
    engine.Stop();
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(errors).constData(), &st), 0);
    // Masking with 07777 keeps the special bits as well as the permissions, so a set-id or sticky
    // bit would also fail the check.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(errors + QStringLiteral("ScanEngineLog.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Another user made the error folder of a shared scan folder first and put a link to a file of
// this user where the log goes.
TEST_F(ScanEngineTest, AnErrorFolderOthersControlIsRefusedAndNothingOfTheUserIsTouched)
{
    // other may be null; the cases that need it are skipped below.
    const passwd *other = ::getpwnam("nobody");
    ::chmod(QFile::encodeName(sandbox.root()).constData(), 0711);
    ::chmod(QFile::encodeName(scan).constData(), 01777);
    const QString target = sandbox.path(QStringLiteral("home/target.txt"));
    // The first two cases need a folder owned by another user. The last two are the user's own
    // folders that everyone or the group may write, and they are refused just the same.
    const struct
    {
        const char *what;
        mode_t mode;
        bool otherOwner;
    } cases[] = {
        {"folder of another user", 0777, true},
        {"folder of another user that only he may write", 0755, true},
        {"own folder everyone may write", 0777, false},
        {"own folder its group may write", 0770, false},
    };
    for (const auto &c : cases) {
        if (c.otherOwner && (::geteuid() != 0 || !other))
            continue; // only root can give a folder away
        QDir(errors).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(errors));
        ASSERT_EQ(::chmod(QFile::encodeName(errors).constData(), c.mode), 0);
        // In every case a symbolic link to the user's own file sits where the log would go.
        ASSERT_TRUE(QFile::link(target, errors + QStringLiteral("ScanEngineLog.txt")));
        if (c.otherOwner) {
            // lchown changes the owner of the link itself, not of the file it points to.
            ASSERT_EQ(::lchown(QFile::encodeName(errors + QStringLiteral("ScanEngineLog.txt")).constData(),
                               other->pw_uid, other->pw_gid),
                      0);
            ASSERT_EQ(::chown(QFile::encodeName(errors).constData(), other->pw_uid, other->pw_gid), 0);
        }
        qvtest::writeFile(target, "private\n");
        ::chmod(QFile::encodeName(target).constData(), 0600);
        qvtest::writeFile(scan + QStringLiteral("own.pdf"), "document");
        engine.SetOnJobSend([this](const QString &file) {
            sent << file;
            return TFaxSendOutcome::Failed;
        });
        engine.Start();
        EXPECT_EQ(engine.State(), ssStoped) << c.what;
        // The user is told, with the folder and the setting named.
        EXPECT_TRUE(engine.LastError().contains(QDir::cleanPath(errors)) &&
                    engine.LastError().contains(QStringLiteral("ErrorDir")))
            << c.what << ": " << engine.LastError().toStdString();
        serveEventsUntil([] { return false; }, 500);
        engine.Stop();
        EXPECT_EQ(qvtest::readFile(target), "private\n") << c.what;
        EXPECT_EQ(qvtest::readFile(scan + QStringLiteral("own.pdf")), "document") << c.what;
        // System is added so special entries are listed too; the planted link must be the only
        // entry.
        EXPECT_EQ(QDir(errors).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList{QStringLiteral("ScanEngineLog.txt")})
            << c.what;
        EXPECT_TRUE(sent.isEmpty()) << c.what;
    }
}

// The error folder was fine when the engine started and was replaced by a link afterwards: the
// failed document is not moved through it.
TEST_F(ScanEngineTest, AnErrorFolderReplacedByALinkGetsNoDocument)
{
    const QString elsewhere = sandbox.path(QStringLiteral("home/private/"));
    QDir().mkpath(elsewhere);
    engine.SetOnJobSend([this, elsewhere](const QString &file) {
        // Swapped while the job runs, between the start's check and the move.
        QDir(errors).removeRecursively();
        // cleanPath drops the trailing slash, so the link takes the error folder's own name.
        QFile::link(elsewhere, QDir::cleanPath(errors));
        sent << file;
        return TFaxSendOutcome::Failed;
    });
    qvtest::writeFile(scan + QStringLiteral("a.pdf"), "x");
    engine.Start();
    ASSERT_EQ(engine.State(), ssStarted);
    serveEventsUntil([&] { return !sent.isEmpty(); }, 10000);
    serveEventsUntil([] { return false; }, 500);
    engine.Stop();
    ASSERT_EQ(sent.size(), 1);
    // Nothing reached the linked folder, and the failed file stays in the scan folder.
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(scan + QStringLiteral("a.pdf")));
}

TEST(ScanEngineThreadTest, ErrorTargetCountsFromTwo)
{
    qvtest::Sandbox sandbox;
    const QString dir = sandbox.path(QStringLiteral("e/"));
    QDir().mkpath(dir);
    // A free name is kept. A taken one gets _2, then _3, inserted before the last suffix only, or
    // appended when the name has no suffix.
    const struct
    {
        QStringList existing;
        QString name;
        QString expected;
    } cases[] = {
        {{}, QStringLiteral("a.pdf"), QStringLiteral("a.pdf")},
        {{QStringLiteral("a.pdf")}, QStringLiteral("a.pdf"), QStringLiteral("a_2.pdf")},
        {{QStringLiteral("a.pdf"), QStringLiteral("a_2.pdf")}, QStringLiteral("a.pdf"), QStringLiteral("a_3.pdf")},
        {{QStringLiteral("scan")}, QStringLiteral("scan"), QStringLiteral("scan_2")},
        {{QStringLiteral("x.tar.gz")}, QStringLiteral("x.tar.gz"), QStringLiteral("x.tar_2.gz")}};
    for (const auto &c : cases) {
        // The folder is rebuilt per case so that only that case's existing names are present.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        for (const QString &name : c.existing)
            qvtest::writeFile(dir + name, "x");
        EXPECT_EQ(TScanEngineThread::ErrorTarget(dir, c.name), dir + c.expected);
    }
}

} // namespace
