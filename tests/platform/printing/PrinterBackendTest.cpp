#include "platform/printing/PrinterBackend.h"
#include "platform/printing/CaptureChannel.h"
#include "platform/system/UserFolders.h"

#include "tests/common/TestPdf.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

struct BackendRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// What the scheduler passes when the queue's policy made the client authenticate as `user`.
QProcessEnvironment authenticatedAs(const QString &user, const QString &uid)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("AUTH_INFO_REQUIRED"), QStringLiteral("none"));
    environment.insert(QStringLiteral("AUTH_USERNAME"), user);
    if (!uid.isEmpty())
        environment.insert(QStringLiteral("AUTH_UID"), uid);
    return environment;
}

BackendRun backend(const QStringList &arguments, const QByteArray &input = QByteArray(),
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(qvtest::binaryPath(QStringLiteral("bin/quorvaneclientprinter")), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QString userName() { return QString::fromLocal8Bit(getpwuid(getuid())->pw_name); }
QString userId() { return QString::number(getuid()); }

TEST(PrinterBackendTest, WithoutArgumentsItNamesItsDevice)
{
    const BackendRun run = backend({});
    EXPECT_EQ(run.exitCode, TPrinterBackend::Ok);
    EXPECT_EQ(run.out.trimmed(), TPrinterBackend::DeviceLine.toUtf8());
}

TEST(PrinterBackendTest, JobsOfEveryCallingFormReachTheClientsBlock)
{
    qvtest::Sandbox sandbox;
    const QString pdf = sandbox.path(QStringLiteral("in.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("one"), QStringLiteral("two")}));
    TCaptureChannel client; // the running client holds the block
    ASSERT_TRUE(client.Open());
    const QString spool = UserFolders::CaptureFolder() + QStringLiteral("Printer/");
    const struct
    {
        const char *name;
        QStringList arguments;
        bool viaStdin;
        QString tiff;
    } cases[] = {
        {"direct", {QStringLiteral("--render"), pdf, QStringLiteral("Letter")}, false, QStringLiteral("Letter.tif")},
        {"CUPS with file",
         {QStringLiteral("7"), userName(), QStringLiteral("Invoice"), QStringLiteral("1"), QString(), pdf},
         false,
         QStringLiteral("Invoice.tif")},
        {"CUPS on stdin",
         {QStringLiteral("8"), userName(), QStringLiteral("Memo"), QStringLiteral("1"), QString()},
         true,
         QStringLiteral("Memo.tif")},
    };
    for (const auto &c : cases) {
        const BackendRun run = backend(c.arguments, c.viaStdin ? qvtest::readFile(pdf) : QByteArray(),
                                       authenticatedAs(userName(), userId()));
        EXPECT_EQ(run.exitCode, TPrinterBackend::Ok) << c.name << run.err.constData();
        EXPECT_EQ(client.Take(), spool + c.tiff + QLatin1Char(';') + spool + QFileInfo(c.tiff).completeBaseName() +
                                     QStringLiteral(".txt\r\n"))
            << c.name;
        EXPECT_TRUE(QFileInfo::exists(spool + c.tiff)) << c.name;
    }
}

TEST(PrinterBackendTest, FailuresEndWithTheirCodes)
{
    qvtest::Sandbox sandbox;
    const QString pdf = sandbox.path(QStringLiteral("in.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("one")}));
    const struct
    {
        const char *name;
        QStringList arguments;
        QByteArray message;
        int exitCode;
    } cases[] = {
        {"wrong argument count", {QStringLiteral("1"), QStringLiteral("2")}, "usage", TPrinterBackend::Failed},
        {"not a document",
         {QStringLiteral("--render"), sandbox.path(QStringLiteral("none.pdf"))},
         "no such document",
         TPrinterBackend::Failed},
        // Retrying would not make the user known: the scheduler is told to drop the job.
        {"unknown user",
         {QStringLiteral("1"), QStringLiteral("no-such-user-xyz"), QStringLiteral("t"), QStringLiteral("1"), QString(),
          pdf},
         "unknown user",
         TPrinterBackend::Cancel},
    };
    for (const auto &c : cases) {
        if (geteuid() != 0 && QByteArray(c.name) == "unknown user")
            continue; // only root switches users
        const BackendRun run = backend(c.arguments, QByteArray(), authenticatedAs(c.arguments.value(1), QString()));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        EXPECT_TRUE(run.err.contains("ERROR: ") && run.err.contains(c.message)) << c.name << run.err.constData();
    }
}

// No client runs: the job is handed to the user's spool folder once and reported done, however
// often the scheduler runs it again (a retry after a failure it did not see, or a restart).
TEST(PrinterBackendTest, AJobForAClientThatIsDownWaitsInTheSpoolFolderOnce)
{
    qvtest::Sandbox sandbox;
    const QString pdf = sandbox.path(QStringLiteral("in.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("one")}));
    const QString spool = UserFolders::CaptureFolder() + QStringLiteral("Printer/");
    QProcessEnvironment scheduler = authenticatedAs(userName(), userId());
    scheduler.insert(QStringLiteral("PRINTER"), QStringLiteral("FaxQueue"));
    for (int run = 0; run < 3; ++run) {
        const BackendRun result =
            backend({QStringLiteral("12"), userName(), QStringLiteral("Waiting"), QStringLiteral("1"), QString(), pdf},
                    QByteArray(), scheduler);
        EXPECT_EQ(result.exitCode, TPrinterBackend::Ok) << run << result.err.constData();
    }
    EXPECT_EQ(QDir(spool).entryList({QStringLiteral("Waiting*.tif")}, QDir::Files),
              QStringList{QStringLiteral("Waiting.tif")});
    // Another job of the same document is a print of its own.
    const BackendRun next =
        backend({QStringLiteral("13"), userName(), QStringLiteral("Waiting"), QStringLiteral("1"), QString(), pdf},
                QByteArray(), scheduler);
    EXPECT_EQ(next.exitCode, TPrinterBackend::Ok) << next.err.constData();
    EXPECT_EQ(QDir(spool).entryList({QStringLiteral("Waiting*.tif")}, QDir::Files).size(), 2);
}

// A job's mark goes once the scheduler that ran it has finished with it, and never while it may
// run the job again: here the scheduler is played by an lpstat that lists the jobs it still holds.
TEST(PrinterBackendTest, AJobsMarkGoesOnceTheSchedulerHasFinishedTheJob)
{
    qvtest::Sandbox sandbox;
    const QString pdf = sandbox.path(QStringLiteral("in.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("one")}));
    const QString spool = UserFolders::CaptureFolder() + QStringLiteral("Printer/");
    const QString tools = sandbox.path(QStringLiteral("tools/"));
    QDir().mkpath(tools);
    const QString held = sandbox.path(QStringLiteral("held-jobs"));
    ASSERT_TRUE(qvtest::writeFile(tools + QStringLiteral("lpstat"), "#!/bin/sh\ncat \"$QV_HELD_JOBS\"\n"));
    ASSERT_TRUE(QFile::setPermissions(tools + QStringLiteral("lpstat"), QFile::ReadOwner | QFile::ExeOwner));
    QProcessEnvironment scheduler = authenticatedAs(userName(), userId());
    scheduler.insert(QStringLiteral("PRINTER"), QStringLiteral("FaxQueue"));
    scheduler.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + scheduler.value(QStringLiteral("PATH")));
    scheduler.insert(QStringLiteral("QV_HELD_JOBS"), held);
    const auto marks = [&] {
        return QDir(spool).entryList({QStringLiteral(".handed-*")}, QDir::Files | QDir::Hidden).size();
    };
    const auto print = [&](const char *job) {
        const BackendRun run = backend(
            {QString::fromLatin1(job), userName(), QStringLiteral("Marked"), QStringLiteral("1"), QString(), pdf},
            QByteArray(), scheduler);
        EXPECT_EQ(run.exitCode, TPrinterBackend::Ok) << job << run.err.constData();
    };
    const auto tiffs = [&] { return QDir(spool).entryList({QStringLiteral("Marked*.tif")}, QDir::Files).size(); };

    // Job 21 is handed over; the scheduler still holds it and runs it again: nothing new comes.
    ASSERT_TRUE(qvtest::writeFile(held, "FaxQueue-21 user 1024 Wed 16 Dec 2026\n"));
    print("21");
    print("21");
    EXPECT_EQ(tiffs(), 1);
    EXPECT_EQ(marks(), 1);
    // Job 22 runs while job 21 still waits for its retry: both marks stay.
    ASSERT_TRUE(qvtest::writeFile(held, "FaxQueue-21 user 1024 Wed 16 Dec 2026\nFaxQueue-22 user 1024 Wed\n"));
    print("22");
    EXPECT_EQ(tiffs(), 2);
    EXPECT_EQ(marks(), 2);
    // Both are finished when job 23 runs: their marks go, its own stays while it runs.
    ASSERT_TRUE(qvtest::writeFile(held, "FaxQueue-23 user 1024 Wed 16 Dec 2026\n"));
    print("23");
    EXPECT_EQ(tiffs(), 3);
    EXPECT_EQ(marks(), 1);
    // A scheduler that gives no answer, or one that does not know the job it runs (another
    // scheduler), takes no mark away.
    QFile::remove(held);
    print("24");
    EXPECT_EQ(marks(), 2);
    ASSERT_TRUE(qvtest::writeFile(held, "FaxQueue-7 user 1024 Wed 16 Dec 2026\n"));
    print("25");
    EXPECT_EQ(marks(), 3);
}

TEST(PrinterBackendTest, JobsWhoseUserTheSchedulerDidNotVouchForAreRefused)
{
    // `lp -U someone` under a queue that does not ask for authentication names any user it likes.
    qvtest::Sandbox sandbox;
    const QString pdf = sandbox.path(QStringLiteral("in.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("one")}));
    TCaptureChannel client;
    ASSERT_TRUE(client.Open());
    QProcessEnvironment credentialsAsked = authenticatedAs(userName(), userId());
    credentialsAsked.insert(QStringLiteral("AUTH_INFO_REQUIRED"), QStringLiteral("username,password"));
    QProcessEnvironment unauthenticated = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"AUTH_USERNAME", "AUTH_UID", "AUTH_INFO_REQUIRED"})
        unauthenticated.remove(QString::fromLatin1(name));
    unauthenticated.insert(QStringLiteral("PRINTER"), QStringLiteral("FaxQueue"));
    const struct
    {
        const char *name;
        QProcessEnvironment environment;
        QByteArray message;
    } cases[] = {
        {"not authenticated", unauthenticated, "lpadmin -p FaxQueue -o printer-op-policy=authenticated"},
        {"authenticated as another user", authenticatedAs(QStringLiteral("someone-else"), QString()),
         "did not authenticate"},
        {"peer of another user id", authenticatedAs(userName(), QString::number(getuid() + 4711)), "sent by user id"},
        {"credentials from the client", credentialsAsked, "auth-info-required username,password"},
    };
    for (const auto &c : cases) {
        const BackendRun run =
            backend({QStringLiteral("9"), userName(), QStringLiteral("Forged"), QStringLiteral("1"), QString(), pdf},
                    QByteArray(), c.environment);
        EXPECT_EQ(run.exitCode, TPrinterBackend::Cancel) << c.name;
        EXPECT_TRUE(run.err.startsWith("ERROR: job of user") && run.err.contains(c.message))
            << c.name << run.err.constData();
        EXPECT_EQ(client.Take(), QString()) << c.name;
    }
}

} // namespace
