#include "platform/printing/PrinterBackend.h"
#include "platform/printing/CaptureChannel.h"
#include "platform/system/UserFolders.h"

#include "tests/common/TestPdf.h"
#include "tests/common/TestSupport.h"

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

TEST(PrinterBackendTest, FailuresEndWithTheFailureCode)
{
    qvtest::Sandbox sandbox;
    const QString pdf = sandbox.path(QStringLiteral("in.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("one")}));
    const struct
    {
        const char *name;
        QStringList arguments;
        QByteArray message;
    } cases[] = {
        {"no client running", {QStringLiteral("--render"), pdf}, "no client is running"},
        {"wrong argument count", {QStringLiteral("1"), QStringLiteral("2")}, "usage"},
        {"unknown user",
         {QStringLiteral("1"), QStringLiteral("no-such-user-xyz"), QStringLiteral("t"), QStringLiteral("1"), QString(),
          pdf},
         "unknown user"},
    };
    for (const auto &c : cases) {
        if (geteuid() != 0 && QByteArray(c.name) == "unknown user")
            continue; // only root switches users
        const BackendRun run = backend(c.arguments, QByteArray(), authenticatedAs(c.arguments.value(1), QString()));
        EXPECT_EQ(run.exitCode, TPrinterBackend::Failed) << c.name;
        EXPECT_TRUE(run.err.contains("ERROR: ") && run.err.contains(c.message)) << c.name << run.err.constData();
    }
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
        EXPECT_EQ(run.exitCode, TPrinterBackend::Failed) << c.name;
        EXPECT_TRUE(run.err.startsWith("ERROR: job of user") && run.err.contains(c.message))
            << c.name << run.err.constData();
        EXPECT_EQ(client.Take(), QString()) << c.name;
    }
}

} // namespace
