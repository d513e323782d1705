#include "documents/capture/CommonTIFFPrinterConverter.h"
#include "platform/printing/PrintQueue.h"
#include "platform/system/ProcessRunner.h"

#include "tests/common/TestPdf.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A private CUPS scheduler on a socket of the sandbox, whose backend folder holds the fax printer's
// backend program. It runs as root only (as in CI); elsewhere the test is skipped.
class CupsCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")});
        if (geteuid() != 0 || cupsd.isEmpty() || !QFileInfo(QStringLiteral("/usr/lib/cups")).isDir())
            GTEST_SKIP() << "needs root and the cups package";
        root = sandbox.path(QStringLiteral("cups/"));
        for (const char *folder : {"bin/backend", "spool", "cache", "state", "log", "etc/ppd", "etc/ssl"})
            QDir().mkpath(root + QString::fromLatin1(folder));
        for (const QFileInfo &entry :
             QDir(QStringLiteral("/usr/lib/cups")).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (entry.fileName() != QLatin1String("backend"))
                QFile::link(entry.absoluteFilePath(), root + QStringLiteral("bin/") + entry.fileName());
        const QString backend = root + QStringLiteral("bin/backend/quorvaneclientprinter");
        ASSERT_TRUE(QFile::copy(qvtest::binaryPath(QStringLiteral("bin/quorvaneclientprinter")), backend));
        // Owner only: CUPS then runs it as root, and it continues as the job's user.
        QFile::setPermissions(backend, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // The scheduler's temp folder is the client's, as the backend's TMPDIR.
        const QString temp = qEnvironmentVariable("TMPDIR");
        QDir().mkpath(temp);
        socket = root + QStringLiteral("cups.sock");
        qvtest::writeFile(root + QStringLiteral("etc/cups-files.conf"),
                          QStringLiteral("ServerRoot %1etc\nServerBin %1bin\nDataDir /usr/share/cups\n"
                                         "RequestRoot %1spool\nTempDir %2\nCacheDir %1cache\nStateDir %1state\n"
                                         "AccessLog %1log/access_log\nErrorLog %1log/error_log\n"
                                         "PageLog %1log/page_log\nUser lp\nGroup lp\nSystemGroup root\n")
                              .arg(root, temp)
                              .toUtf8());
        qvtest::writeFile(root + QStringLiteral("etc/cupsd.conf"),
                          QStringLiteral("Listen %1\nLogLevel info\nBrowsing Off\nDefaultAuthType None\n"
                                         "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                         "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n"
                                         "</Policy>\n")
                              .arg(socket)
                              .toUtf8());
        scheduler.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("etc/cupsd.conf"),
                                QStringLiteral("-s"), root + QStringLiteral("etc/cups-files.conf")});
        sandbox.setEnv("CUPS_SERVER", socket);
        QElapsedTimer timer;
        timer.start();
        while (!TPrintQueue::CupsAvailable() && timer.elapsed() < 10000)
            QThread::msleep(100);
        if (!TPrintQueue::CupsAvailable())
            GTEST_SKIP() << "cupsd did not start: "
                         << qvtest::readFile(root + QStringLiteral("log/error_log")).constData();
    }

    void TearDown() override
    {
        if (scheduler.state() != QProcess::NotRunning) {
            scheduler.terminate();
            if (!scheduler.waitForFinished(5000)) {
                scheduler.kill();
                scheduler.waitForFinished(2000);
            }
        }
    }

    qvtest::Sandbox sandbox;
    QString root;
    QString socket;
    QProcess scheduler;
};

TEST_F(CupsCaptureTest, PrintedJobReachesTheClientAndTheQueueGoesAgain)
{
    TCommonTIFFPrinterConverter client(QStringLiteral("QuorvaneClientPrinter"));
    QStringList pages;
    QString caption;
    bool arrived = false;
    QObject::connect(&client, &TCommonTIFFPrinterConverter::ConvertedReady,
                     [&](const QStringList &bmp, const QStringList &, const QString &title) {
                         pages = bmp;
                         caption = title;
                         arrived = true;
                     });
    QString error;
    // No program to copy: the test's backend is already in the scheduler's folder.
    ASSERT_TRUE(TPrintQueue::Install(QStringLiteral("QuorvaneClientPrinter"), QString(), error)) << error.toStdString();
    const TProcessResult device = TProcessRunner::Run(
        QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("QuorvaneClientPrinter")}, 10000);
    EXPECT_TRUE(device.standardOutput.contains("quorvaneclientprinter:/")) << device.standardOutput.constData();

    const QString pdf = sandbox.path(QStringLiteral("Quote.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("one"), QStringLiteral("two")}));
    const TProcessResult lp = TProcessRunner::Run(
        QStringLiteral("lp"), {QStringLiteral("-d"), QStringLiteral("QuorvaneClientPrinter"), pdf}, 30000);
    ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
    QElapsedTimer timer;
    timer.start();
    while (!arrived && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(arrived) << qvtest::readFile(root + QStringLiteral("log/error_log")).constData();
    EXPECT_EQ(pages.size(), 2);
    EXPECT_EQ(caption, QStringLiteral("Quote"));

    ASSERT_TRUE(TPrintQueue::Remove(QStringLiteral("QuorvaneClientPrinter"), error)) << error.toStdString();
    const TProcessResult gone = TProcessRunner::Run(
        QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("QuorvaneClientPrinter")}, 10000);
    EXPECT_FALSE(gone.ok());
}

} // namespace
