#include "tests/common/PrivateCups.h"

#include "platform/printing/PrintQueue.h"
#include "platform/system/ProcessRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <QRegularExpression>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvtest {

PrivateCups::PrivateCups(Sandbox &sandbox) : m_sandbox(sandbox) {}

PrivateCups::~PrivateCups()
{
    if (m_shared) {
        // The scheduler outlives this test: a print it left under way or waiting for a retry (its
        // backend writing into the capture folder) would reach the next test's client. Each is
        // cancelled by its id (the queue's policy lets an owner cancel only so), and awaited.
        const QString queue = QStringLiteral("QuorvaneClientPrinter");
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const QString left = QString::fromLocal8Bit(
                TProcessRunner::Run(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}, 30000).standardOutput);
            QStringList jobs;
            for (const QString &line : left.split(u'\n', Qt::SkipEmptyParts))
                jobs << line.section(u' ', 0, 0);
            if (jobs.isEmpty() || waited.elapsed() > 30000)
                break;
            TProcessRunner::Run(QStringLiteral("cancel"), jobs, 30000);
            QThread::msleep(200);
        }
    }
    if (m_scheduler.state() == QProcess::NotRunning)
        return;
    m_scheduler.terminate();
    if (!m_scheduler.waitForFinished(5000)) {
        m_scheduler.kill();
        m_scheduler.waitForFinished(2000);
    }
}

QString PrivateCups::Start()
{
    const QString shared = qEnvironmentVariable("QV_TEST_CUPS_SERVER");
    if (geteuid() != 0 && !shared.isEmpty()) {
        // An ordinary user's run: the scheduler (with the queue) was started for it by root.
        m_shared = true;
        m_sandbox.setEnv("CUPS_SERVER", shared);
        m_sandbox.useRealCaptureFolder();
        m_root = QFileInfo(shared).absolutePath() + u'/';
        return TPrintQueue::CupsAvailable() ? QString()
                                            : QStringLiteral("the scheduler at %1 does not answer").arg(shared);
    }
    const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")});
    if (geteuid() != 0 || cupsd.isEmpty() || !QFileInfo(QStringLiteral("/usr/lib/cups")).isDir())
        return QStringLiteral("needs root and the cups package");
    // The scheduler's filters run as lp, and the test's users print from here: both must reach in.
    ::chmod(QFile::encodeName(m_sandbox.root()).constData(), 0711);
    m_root = m_sandbox.path(QStringLiteral("cups/"));
    for (const char *folder : {"bin/backend", "spool", "cache", "state", "log", "etc/ppd", "etc/ssl", "tmp"})
        QDir().mkpath(m_root + QString::fromLatin1(folder));
    for (const QFileInfo &entry :
         QDir(QStringLiteral("/usr/lib/cups")).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry.fileName() != QLatin1String("backend"))
            QFile::link(entry.absoluteFilePath(), m_root + QStringLiteral("bin/") + entry.fileName());
    const QString backend = m_root + QStringLiteral("bin/backend/quorvaneclientprinter");
    if (!QFile::copy(binaryPath(QStringLiteral("bin/quorvaneclientprinter")), backend))
        return QStringLiteral("the backend program is not built");
    // Owner only: CUPS then runs it as root, and it continues as the job's user.
    QFile::setPermissions(backend, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A temp folder of the scheduler's own, as CUPS's /var/spool/cups/tmp: the backend must not
    // depend on where it is.
    const QString temp = m_root + QStringLiteral("tmp");
    const group *lp = ::getgrnam("lp");
    if (!lp || ::chown(QFile::encodeName(temp).constData(), 0, lp->gr_gid) != 0 ||
        ::chmod(QFile::encodeName(temp).constData(), 01770) != 0)
        return QStringLiteral("no lp group for the scheduler's temp folder");

    // The stock configuration's policy that makes clients authenticate, as the queue asks for it.
    const QString stock = QString::fromUtf8(readFile(QStringLiteral("/usr/share/cups/cupsd.conf.default")));
    const QRegularExpressionMatch policy = QRegularExpression(QStringLiteral("<Policy authenticated>.*?</Policy>"),
                                                              QRegularExpression::DotMatchesEverythingOption)
                                               .match(stock);
    if (!policy.hasMatch())
        return QStringLiteral("the stock CUPS configuration has no \"authenticated\" policy");

    const QString socket = m_root + QStringLiteral("cups.sock");
    writeFile(m_root + QStringLiteral("etc/cups-files.conf"),
              QStringLiteral("ServerRoot %1etc\nServerBin %1bin\nDataDir /usr/share/cups\n"
                             "RequestRoot %1spool\nTempDir %2\nCacheDir %1cache\nStateDir %1state\n"
                             "AccessLog %1log/access_log\nErrorLog %1log/error_log\n"
                             "PageLog %1log/page_log\nUser lp\nGroup lp\nSystemGroup root\n")
                  .arg(m_root, temp)
                  .toUtf8());
    writeFile(m_root + QStringLiteral("etc/cupsd.conf"),
              // Failed jobs come back every 10 s, as Debian's policy has them every 300 s: a job
              // must reach its user once however often the scheduler retries it.
              QStringLiteral("Listen %1\nLogLevel info\nBrowsing Off\nDefaultAuthType Basic\n"
                             "ErrorPolicy retry-job\nJobRetryInterval 10\nJobRetryLimit 5\n"
                             "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                             "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n"
                             "</Policy>\n%2\n")
                  .arg(socket, policy.captured(0))
                  .toUtf8());
    for (const char *folder : {"", "bin", "bin/backend", "etc"})
        ::chmod(QFile::encodeName(m_root + QString::fromLatin1(folder)).constData(), 0755);
    // The backend meets each user's client in that user's real capture folder.
    m_sandbox.useRealCaptureFolder();
    m_scheduler.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), m_root + QStringLiteral("etc/cupsd.conf"),
                              QStringLiteral("-s"), m_root + QStringLiteral("etc/cups-files.conf")});
    m_sandbox.setEnv("CUPS_SERVER", socket);
    QElapsedTimer timer;
    timer.start();
    while (!TPrintQueue::CupsAvailable() && timer.elapsed() < 10000)
        QThread::msleep(100);
    if (!TPrintQueue::CupsAvailable())
        return QStringLiteral("cupsd did not start: ") + QString::fromLocal8Bit(ErrorLog());
    return QString();
}

bool PrivateCups::InstallFaxQueue(QString &error)
{
    return m_shared || TPrintQueue::Install(QStringLiteral("QuorvaneClientPrinter"), QString(),
                                            TPrintQueue::PpdFileFor(binaryPath(QStringLiteral("bin"))), error);
}

QStringList PrivateCups::Folders() const
{
    return {m_root + QStringLiteral("tmp"), m_root + QStringLiteral("etc/ppd"), m_root + QStringLiteral("spool")};
}

QByteArray PrivateCups::ErrorLog() const { return readFile(m_root + QStringLiteral("log/error_log")); }

} // namespace qvtest
