/*
 * Tests the add-in's log writer. A log file last written in an earlier month is moved to a
 * month-prefixed file before the new line is written. The default log file lies in owner-only
 * folders under XDG_DATA_HOME, and lines stop reaching the file once a CommandFactory exists. The
 * writer is global, so the fixture points it at a sandbox file and restores its file name, clock
 * and minimum level afterwards.
 */
#include "addins/groupwise/ExtensionLog.h"
#include "addins/groupwise/CommandFactory.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class ExtensionLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_file = m_sandbox.path("log/c3po.log");
        QDir().mkpath(m_sandbox.path("log"));
        // The current file name is kept so TearDown can hand the shared writer back unchanged.
        TLogWriter &log = ExtensionLog::Writer();
        m_savedFile = log.FileName();
        log.SetFileName(m_file);
        log.SetMinimumLevel(ExtensionLog::kLoadMinimumLevel);
    }
    void TearDown() override
    {
        TLogWriter &log = ExtensionLog::Writer();
        // Drops the test's clock, whose lambda refers to loop cases that are gone after the test.
        log.SetClock(nullptr);
        log.SetFileName(m_savedFile);
        log.SetMinimumLevel(ExtensionLog::kLoadMinimumLevel);
    }
    // Writes the content, then sets the modification time, because rolling is decided by the
    // file's last write time. A failed step fails the test, so a bad setup is not mistaken for a
    // log fault.
    void writeWrittenAt(const QString &path, const QByteArray &content, const QDateTime &time)
    {
        ASSERT_TRUE(qvtest::writeFile(path, content));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }

    qvtest::Sandbox m_sandbox;
    QString m_file;
    QString m_savedFile;
};

// Nine o'clock by default, so two cases on the same day can differ by hour.
QDateTime at(int year, int month, int day, int hour = 9) { return QDateTime(QDate(year, month, day), QTime(hour, 0)); }

} // namespace

TEST_F(ExtensionLogTest, FileOfAnEarlierMonthIsMovedAsideBeforeTheLine)
{
    const struct
    {
        QDateTime lastWrite;
        QDateTime now;
        const char *movedTo; // empty: the line goes to the same file, without a day header
    } cases[] = {
        {at(2026, 3, 31), at(2026, 4, 1), "2026-03-c3po.log"},
        // Same month of an earlier year.
        {at(2025, 4, 10), at(2026, 4, 1), "2025-04-c3po.log"},
        {at(2026, 4, 1, 8), at(2026, 4, 1, 10), ""},
    };
    // Each case starts from an empty log folder, so files moved by an earlier case are not
    // counted.
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.now.toString(Qt::ISODate) + " after " + c.lastWrite.toString(Qt::ISODate)));
        QDir(m_sandbox.path("log")).removeRecursively();
        QDir().mkpath(m_sandbox.path("log"));
        writeWrittenAt(m_file, "old line\r\n", c.lastWrite);
        // The writer takes the current time from this clock; the lambda refers to the case of this
        // iteration.
        ExtensionLog::Writer().SetClock([&c] { return c.now; });

        // The second line of the message is indented by ten spaces under the first, and every line
        // ends with CRLF.
        ExtensionLog::Line("CommandFactory", "BuildCommand", "two\nlines");

        const QByteArray current = qvtest::readFile(m_file);
        EXPECT_TRUE(current.contains(c.now.toString("dd.MM.yyyy hh:mm:ss:zzz").toUtf8() +
                                     "  [DEBUG]  CommandFactory\tBuildCommand\ttwo\r\n          lines\r\n"));
        // For example, last write 31.03.2026 and now 01.04.2026: the old content moves to
        // 2026-03-c3po.log, and the new file opens with CRLF and forty dashes. On the same day the
        // new line follows the old one directly and no other file appears.
        if (*c.movedTo) {
            EXPECT_EQ(qvtest::readFile(m_sandbox.path(QStringLiteral("log/") + c.movedTo)), "old line\r\n");
            EXPECT_FALSE(current.contains("old line"));
            EXPECT_TRUE(current.startsWith("\r\n" + QByteArray(40, '-')));
        } else {
            EXPECT_TRUE(current.startsWith("old line\r\n" + c.now.toString("dd.MM.yyyy").toUtf8()));
            EXPECT_EQ(QDir(m_sandbox.path("log")).entryList(QDir::Files), QStringList{"c3po.log"});
        }
    }
}

TEST_F(ExtensionLogTest, PerUserFileAndSilenceOnceAFactoryExists)
{
    // The default name must lie under XDG_DATA_HOME, and its folder must be writable.
    const QString file = ExtensionLog::DefaultFileName();
    EXPECT_TRUE(file.startsWith(qEnvironmentVariable("XDG_DATA_HOME") + "/")) << qPrintable(file);
    EXPECT_TRUE(QFileInfo(QFileInfo(file).absolutePath()).isWritable());
    // The program's data folder and its log folder are the user's alone.
    constexpr auto kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    // Both the log folder and the program's folder must carry only the owner bits. Qt's Owner and
    // User flags both describe the current user here.
    for (const QString &folder : {QFileInfo(file).absolutePath(), qEnvironmentVariable("XDG_DATA_HOME") + "/quorvane"})
        EXPECT_EQ(QFileInfo(folder).permissions(), kPrivate) << qPrintable(folder);

    ExtensionLog::Line("C3POServer", "Init", "first");
    EXPECT_TRUE(qvtest::readFile(m_file).contains("first"));
    // From this point the log is silent, so the line written after the factory exists never
    // reaches the file.
    CommandFactory factory;
    ExtensionLog::Line("C3POServer", "Init", "second");
    EXPECT_FALSE(qvtest::readFile(m_file).contains("second"));
}
