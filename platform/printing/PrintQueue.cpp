#include "platform/printing/PrintQueue.h"

#include "platform/system/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

QString tool(const char *name)
{
    QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QString::fromLatin1(name), {QStringLiteral("/usr/sbin")});
    return found;
}

bool run(const QString &program, const QStringList &arguments, QString &error)
{
    const TProcessResult result = TProcessRunner::Run(program, arguments, TPrintQueue::ToolTimeoutMs);
    if (result.ok())
        return true;
    error = QStringLiteral("%1 failed: %2")
                .arg(QFileInfo(program).fileName(), QString::fromLocal8Bit(result.standardError).trimmed());
    return false;
}

} // namespace

bool TPrintQueue::CupsAvailable()
{
    const QString lpstat = tool("lpstat");
    if (tool("lpadmin").isEmpty() || lpstat.isEmpty())
        return false;
    const TProcessResult result = TProcessRunner::Run(lpstat, {QStringLiteral("-r")}, ToolTimeoutMs);
    return result.ok() && result.standardOutput.contains("is running");
}

bool TPrintQueue::Install(const QString &queueName, const QString &backendProgram, QString &error)
{
    if (!CupsAvailable()) {
        error = QStringLiteral("CUPS is not running");
        return false;
    }
    if (geteuid() == 0 && QFileInfo(BackendFolder).isDir() && QFileInfo(backendProgram).isFile()) {
        const QString target = BackendFolder + QStringLiteral("quorvaneclientprinter");
        QFile::remove(target);
        if (!QFile::copy(backendProgram, target) ||
            !QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            error = QStringLiteral("cannot install %1").arg(target);
            return false;
        }
    }
    // A queue without a model: the backend gets the PDF or PostScript as applications print it.
    const QString lpadmin = tool("lpadmin");
    const QStringList base = {QStringLiteral("-p"), queueName, QStringLiteral("-E"), QStringLiteral("-v"), DeviceUri};
    if (run(lpadmin, base + QStringList{QStringLiteral("-m"), QStringLiteral("raw")}, error))
        return true;
    return run(lpadmin, base + QStringList{QStringLiteral("-m"), QStringLiteral("drv:///sample.drv/generic.ppd")},
               error);
}

bool TPrintQueue::Remove(const QString &queueName, QString &error)
{
    if (!CupsAvailable()) {
        error = QStringLiteral("CUPS is not running");
        return false;
    }
    return run(tool("lpadmin"), {QStringLiteral("-x"), queueName}, error);
}
