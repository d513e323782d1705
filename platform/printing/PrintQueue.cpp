/*
 * Creates and removes the fax printer's CUPS queue by running the CUPS command-line tools, each
 * bounded by ToolTimeoutMs, and places the backend program in CUPS's backend folder. Install and
 * Remove first ask CupsAvailable. When running as root, Install swaps in the backend with a single
 * rename, and Remove deletes only a byte-identical copy. Backend and printer-description paths are
 * looked for beside the binary first, then under the install prefix. Tool failures return false
 * and leave a message in `error`.
 */
#include "platform/printing/PrintQueue.h"

#include "platform/system/DescriptorWrite.h"
#include "platform/system/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Searches PATH, then /usr/sbin, which need not be in PATH. Gives an empty string when neither
// holds the tool.
QString tool(const char *name)
{
    QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QString::fromLatin1(name), {QStringLiteral("/usr/sbin")});
    return found;
}

// On failure the message names only the program's file name and the tool's trimmed standard error,
// e.g. "lpadmin failed: <stderr>".
bool run(const QString &program, const QStringList &arguments, QString &error)
{
    const TProcessResult result = TProcessRunner::Run(program, arguments, TPrintQueue::ToolTimeoutMs);
    if (result.ok())
        return true;
    error = QStringLiteral("%1 failed: %2")
                .arg(QFileInfo(program).fileName(), QString::fromLocal8Bit(result.standardError).trimmed());
    return false;
}

// The description is checked here so the error names the missing file. With -E after -p, lpadmin
// enables the queue and lets it accept jobs.
bool addQueue(const QString &queueName, const QString &ppdFile, QString &error)
{
    if (!QFileInfo(ppdFile).isFile()) {
        error = QStringLiteral("the printer description %1 is missing").arg(ppdFile);
        return false;
    }
    return run(tool("lpadmin"),
               {QStringLiteral("-p"), queueName, QStringLiteral("-E"), QStringLiteral("-v"), TPrintQueue::DeviceUri,
                QStringLiteral("-P"), ppdFile, QStringLiteral("-o"),
                QStringLiteral("printer-op-policy=") + TPrintQueue::OperationPolicy,
                // The fax printer of this machine's users is not offered to the network.
                QStringLiteral("-o"), QStringLiteral("printer-is-shared=false")},
               error);
}

} // namespace

// Example: when /opt/q/bin holds no backend, this gives
// /opt/q/lib/cups/backend/quorvaneclientprinter, with cleanPath resolving the "..".
QString TPrintQueue::BackendProgramFor(const QString &binaryFolder)
{
    const QString name = QStringLiteral("quorvaneclientprinter");
    const QString beside = QDir(binaryFolder).filePath(name);
    if (QFileInfo(beside).isFile())
        return beside;
    return QDir::cleanPath(QDir(binaryFolder).filePath(QStringLiteral("../lib/cups/backend/")) + u'/' + name);
}

// Example: when /opt/q/bin has no ppd folder, this gives
// /opt/q/share/quorvane/ppd/QuorvaneClientPrinter.ppd.
QString TPrintQueue::PpdFileFor(const QString &binaryFolder)
{
    const QString beside = QDir(binaryFolder).filePath(QStringLiteral("ppd/") + PpdName);
    if (QFileInfo(beside).isFile())
        return beside;
    return QDir::cleanPath(QDir(binaryFolder).filePath(QStringLiteral("../share/quorvane/ppd/")) + u'/' + PpdName);
}

// Both tools must be found, and "lpstat -r" must succeed with "is running" in its output. A
// timeout or any other reply counts as unavailable.
bool TPrintQueue::CupsAvailable()
{
    const QString lpstat = tool("lpstat");
    if (tool("lpadmin").isEmpty() || lpstat.isEmpty())
        return false;
    const TProcessResult result = TProcessRunner::Run(lpstat, {QStringLiteral("-r")}, ToolTimeoutMs);
    return result.ok() && result.standardOutput.contains("is running");
}

bool TPrintQueue::Install(const QString &queueName, const QString &backendProgram, const QString &ppdFile,
                          QString &error)
{
    if (!CupsAvailable()) {
        error = QStringLiteral("CUPS is not running");
        return false;
    }
    // Only root copies the backend, and only when the folder and the program both exist. Otherwise
    // the queue is still added with whatever backend is already there.
    if (geteuid() == 0 && QFileInfo(BackendFolder).isDir() && QFileInfo(backendProgram).isFile()) {
        const QString target = BackendFolder + QStringLiteral("quorvaneclientprinter");
        // Canonical paths resolve symlinks, so a link to the installed program still counts as the
        // same file.
        const QString source = QFileInfo(backendProgram).canonicalFilePath();
        // The installed package already put it there: removing it first would lose it.
        if (source == QFileInfo(target).canonicalFilePath())
            return addQueue(queueName, ppdFile, error);
        if (!ReplaceBackend(backendProgram, target, error))
            return false;
    }
    return addQueue(queueName, ppdFile, error);
}

bool TPrintQueue::ReplaceBackend(const QString &backendProgram, const QString &target, QString &error)
{
    // Written beside the target and renamed over it: a job CUPS starts meanwhile runs the old
    // program or the new one, never a missing or half-written one. Until then the copy is hidden
    // and not executable, so no scan of the backends runs it.
    QFile source(backendProgram);
    // The template sits in the target's folder so the final rename stays within one filesystem.
    // The leading dot hides the copy.
    QByteArray copy =
        QFile::encodeName(QFileInfo(target).absolutePath() + QStringLiteral("/.quorvaneclientprinter-XXXXXX"));
    // fd stays -1 when the source cannot be opened or mkostemp fails. Nothing was created then, so
    // nothing is unlinked.
    const int fd = source.open(QIODevice::ReadOnly) ? ::mkostemp(copy.data(), O_CLOEXEC) : -1;
    bool written = fd >= 0;
    while (written) {
        const QByteArray chunk = source.read(1 << 16);
        // An empty read ends the copy: it is end of file when there is no error, otherwise a read
        // failure.
        if (chunk.isEmpty()) {
            written = source.error() == QFileDevice::NoError;
            break;
        }
        written = DescriptorWrite::WriteAll(fd, chunk);
    }
    // fsync runs before the rename so the renamed file already holds its full contents.
    written = written && ::fchmod(fd, 0700) == 0 && ::fsync(fd) == 0;
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    // On any failure the temporary copy is unlinked and the target keeps its old content.
    if (written && ::rename(copy.constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    if (fd >= 0)
        ::unlink(copy.constData());
    error = QStringLiteral("cannot install %1").arg(target);
    return false;
}

bool TPrintQueue::Remove(const QString &queueName, const QString &backendProgram, QString &error)
{
    if (!CupsAvailable()) {
        error = QStringLiteral("CUPS is not running");
        return false;
    }
    // The queue goes first; if lpadmin fails, the backend file is left in place.
    if (!run(tool("lpadmin"), {QStringLiteral("-x"), queueName}, error))
        return false;
    // The copy Install made goes with the queue; the one the installed package put there stays
    // (it is the program itself, not a copy of it).
    const QString target = BackendFolder + QStringLiteral("quorvaneclientprinter");
    const QFileInfo installed(target);
    // The file stays when not running as root, when it is missing or a symlink, when no program is
    // given, or when it is the program itself.
    if (geteuid() != 0 || !installed.isFile() || installed.isSymLink() || backendProgram.isEmpty() ||
        installed.canonicalFilePath() == QFileInfo(backendProgram).canonicalFilePath())
        return true;
    QFile copy(target);
    QFile original(backendProgram);
    // Sizes are compared before reading both files. A file whose bytes differ from the program is
    // kept, and true is still returned.
    if (copy.size() == original.size() && copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly) &&
        copy.readAll() == original.readAll() && !QFile::remove(target)) {
        error = QStringLiteral("cannot remove %1").arg(target);
        return false;
    }
    return true;
}

bool TPrintQueue::QueueMissing(const QString &queueName)
{
    if (!CupsAvailable())
        return false;
    // "device for NAME: URI" for a queue the scheduler knows.
    const TProcessResult result = TProcessRunner::Run(tool("lpstat"), {QStringLiteral("-v"), queueName}, ToolTimeoutMs);
    // After CUPS has answered, any lpstat failure, including a timeout, counts as missing.
    return !(result.ok() && result.standardOutput.startsWith("device for "));
}

bool TPrintQueue::SetUserDefaults(const QString &queueName, const QStringList &options, QString &error)
{
    if (geteuid() == 0) {
        error = QStringLiteral("root's defaults would be every user's");
        return false;
    }
    const QString lpoptions = tool("lpoptions");
    // Example: options {"media=A4"} give the arguments -p NAME -o media=A4.
    QStringList arguments{QStringLiteral("-p"), queueName};
    for (const QString &option : options)
        arguments << QStringLiteral("-o") << option;
    // Printer initialisation runs on the GUI thread: the defaults are written without waiting.
    if (lpoptions.isEmpty() || !QProcess::startDetached(lpoptions, arguments)) {
        error = QStringLiteral("lpoptions cannot be started");
        return false;
    }
    return true;
}
