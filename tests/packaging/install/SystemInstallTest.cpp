/*
 * Runs a root-only end-to-end check of the built Debian package, and it changes the machine it
 * runs on. SetUp skips unless root, apt-get and cupsd are present, takes a machine-wide lock and
 * skips if the package is already installed. It then builds the .deb and makes sure a CUPS
 * scheduler answers, starting one itself if none does. The test installs with apt-get, checks the
 * queue and its backend, prints a two-page PDF with lp and waits for the in-process converter to
 * report the job, then purges and checks that the queue and files are gone. TearDown undoes only
 * what this run did: it purges after an install attempt, removes the root capture folder only if
 * SetUp found it absent, and stops the scheduler only if SetUp started it.
 */
#include "documents/capture/CommonTIFFPrinterConverter.h"
#include "documents/capture/QuorvanePrinter.h"
#include "platform/printing/PrintQueue.h"
#include "platform/system/ProcessRunner.h"
#include "tests/common/DebPackage.h"
#include "tests/common/TestPdf.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Name used both for the dpkg-query status check and for apt-get purge.
const QString kPackage = QStringLiteral("quorvane-client");

// Counts the package as present only when dpkg-query succeeds and the status it prints does not
// contain not-installed.
bool packageInstalled()
{
    const TProcessResult query = TProcessRunner::Run(
        QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), kPackage}, 30000);
    return query.ok() && !query.standardOutput.contains("not-installed");
}

// Runs apt-get without prompts (-y) and with quiet output (-q). It waits up to 600 s for a dpkg
// lock held by another run, and the whole call is limited to 900000 ms.
TProcessResult apt(const QStringList &arguments)
{
    return TProcessRunner::Run(QStringLiteral("apt-get"),
                               QStringList{QStringLiteral("-y"), QStringLiteral("-q"), QStringLiteral("-o"),
                                           QStringLiteral("DPkg::Lock::Timeout=600")} +
                                   arguments,
                               900000);
}

// Installs the package on this machine with apt-get, as CI does, and purges it again. It needs
// root and changes the system, so it carries its own label and runs nowhere else by choice.
class SystemInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("apt-get")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")}).isEmpty())
            GTEST_SKIP() << "needs root, apt-get and the cups package";
        // One such test per machine at a time: other build trees may run it meanwhile.
        ASSERT_TRUE(qvtest::lockMachinePackage(lock));
        // Skipping here leaves installed false, so TearDown will not purge a package that this run
        // did not bring.
        if (packageInstalled())
            GTEST_SKIP() << "the package is installed on this machine already; it is left alone";
        QString error;
        deb = qvtest::buildDebPackage(error);
        ASSERT_FALSE(deb.isEmpty()) << error.toStdString();

        // An lp by root prints as root, whose capture folder the job passes through.
        rootTempFolder = QStringLiteral("/tmp/quorvane-%1").arg(geteuid());
        // TearDown removes the folder only when it did not exist before. The field defaults to
        // true and the path to empty, so nothing is removed if SetUp stops earlier.
        rootTempFolderExisted = QFileInfo::exists(rootTempFolder);
        // Without CUPS_SERVER, both the availability check and lp talk to the scheduler on this
        // machine.
        qunsetenv("CUPS_SERVER");
        if (!TPrintQueue::CupsAvailable()) {
            // cupsd -f stays in the foreground as a child of the test, so TearDown can stop it.
            // The loop then polls every 100 ms for up to 20 s.
            scheduler.start(QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")}),
                            {QStringLiteral("-f")});
            QElapsedTimer timer;
            timer.start();
            while (!TPrintQueue::CupsAvailable() && timer.elapsed() < 20000)
                QThread::msleep(100);
        }
        ASSERT_TRUE(TPrintQueue::CupsAvailable());
    }

    void TearDown() override
    {
        // A purge runs only after an install was attempted and dpkg still reports the package.
        if (installed && packageInstalled())
            apt({QStringLiteral("purge"), kPackage});
        if (!rootTempFolder.isEmpty() && !rootTempFolderExisted)
            QDir(rootTempFolder).removeRecursively();
        if (scheduler.state() != QProcess::NotRunning) {
            // The scheduler gets 10 s to end on SIGTERM before it is killed.
            scheduler.terminate();
            if (!scheduler.waitForFinished(10000)) {
                scheduler.kill();
                scheduler.waitForFinished(2000);
            }
        }
    }

    // Holds the machine-wide package lock for the whole life of the fixture.
    std::unique_ptr<QLockFile> lock;
    QTemporaryDir work;
    QString deb;
    QProcess scheduler;
    // Set by the test just before it checks the install result.
    bool installed = false;
    QString rootTempFolder;
    bool rootTempFolderExisted = true;
};

TEST_F(SystemInstallTest, InstallCreatesTheQueuePrintingReachesTheClientPurgeLeavesNothing)
{
    // With --no-install-recommends, packages that are only recommended stay off the machine, so
    // the check covers the hard dependencies alone.
    const TProcessResult install = apt({QStringLiteral("install"), QStringLiteral("--no-install-recommends"), deb});
    // Set before the result is checked, so that a half-finished install is still purged in
    // TearDown.
    installed = true;
    ASSERT_TRUE(install.ok()) << install.standardOutput.constData() << install.standardError.constData();

    const QString queue = TQuorvanePrinter::DefaultPrinterName;
    const TProcessResult device = TProcessRunner::Run(QStringLiteral("lpstat"), {QStringLiteral("-v")}, 30000);
    // lpstat -v prints one "device for <queue>: <uri>" line per queue, and the URI must use the
    // packaged backend's scheme.
    EXPECT_TRUE(device.standardOutput.contains("device for " + queue.toUtf8() + ": quorvaneclientprinter:/"))
        << device.standardOutput.constData();
    // The install step found the packaged backend in CUPS's folder and kept it.
    EXPECT_TRUE(QFileInfo(QStringLiteral("/usr/lib/cups/backend/quorvaneclientprinter")).isExecutable());

    {
        // The receiving side of the client, as root: the job's user of an lp run by root.
        // It meets the backend in root's real capture folder, through the machine's scheduler.
        qvtest::Sandbox sandbox;
        sandbox.useRealCaptureFolder();
        sandbox.setEnv("CUPS_SERVER", QString());
        TCommonTIFFPrinterConverter client(queue);
        qsizetype pages = 0;
        bool arrived = false;
        // The signal is delivered through the event loop, so the wait below has to process events
        // for it to arrive.
        QObject::connect(&client, &TCommonTIFFPrinterConverter::ConvertedReady, [&](const TCapturedJobPtr &job) {
            pages = job->Pages.size();
            arrived = true;
        });
        const QString pdf = sandbox.path(QStringLiteral("Offer.pdf"));
        ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("one"), QStringLiteral("two")}));
        const TProcessResult lp = TProcessRunner::Run(QStringLiteral("lp"), {QStringLiteral("-d"), queue, pdf}, 60000);
        ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
        QElapsedTimer timer;
        timer.start();
        // Pumps events in 50 ms slices for up to 90 s. On a timeout, the failure message shows the
        // last 4000 bytes of the CUPS error log.
        while (!arrived && timer.elapsed() < 90000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(arrived) << qvtest::readFile(QStringLiteral("/var/log/cups/error_log")).right(4000).constData();
        // The PDF was written with two texts, "one" and "two", so the captured job must have two
        // pages.
        EXPECT_EQ(pages, 2);
    }

    const TProcessResult purge = apt({QStringLiteral("purge"), kPackage});
    ASSERT_TRUE(purge.ok()) << purge.standardOutput.constData() << purge.standardError.constData();
    EXPECT_FALSE(packageInstalled());
    const TProcessResult gone = TProcessRunner::Run(QStringLiteral("lpstat"), {QStringLiteral("-v"), queue}, 30000);
    // lpstat fails for a queue name it no longer knows.
    EXPECT_FALSE(gone.ok()) << gone.standardOutput.constData();
    // Each file and folder the package placed, including whole folders that purge must remove.
    for (const char *path :
         {"/usr/bin/QuorvaneClient", "/usr/bin/quorvane-send", "/usr/lib/cups/backend/quorvaneclientprinter",
          "/usr/share/quorvane", "/usr/share/applications/quorvane-client.desktop", "/usr/share/doc/quorvane-client",
          "/var/lib/quorvane/templates"})
        EXPECT_FALSE(QFileInfo::exists(QString::fromLatin1(path))) << path;
}

} // namespace
