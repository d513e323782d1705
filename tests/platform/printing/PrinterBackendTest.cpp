#include "platform/printing/PrinterBackend.h"
#include "platform/printing/CaptureChannel.h"
#include "platform/system/UserFolders.h"

#include "tests/common/TestPdf.h"
#include "tests/common/TestSupport.h"

#include <QFileInfo>
#include <QProcess>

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

BackendRun backend(const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(qvtest::binaryPath(QStringLiteral("bin/quorvaneclientprinter")), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QString userName() { return QString::fromLocal8Bit(getpwuid(getuid())->pw_name); }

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
    const QString spool = UserFolders::UserTempFolder() + QStringLiteral("Printer/");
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
        const BackendRun run = backend(c.arguments, c.viaStdin ? qvtest::readFile(pdf) : QByteArray());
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
        const BackendRun run = backend(c.arguments);
        EXPECT_EQ(run.exitCode, TPrinterBackend::Failed) << c.name;
        EXPECT_TRUE(run.err.contains("ERROR: ") && run.err.contains(c.message)) << c.name << run.err.constData();
    }
}

} // namespace
