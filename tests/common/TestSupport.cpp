#include "tests/common/TestSupport.h"

#include "platform/printing/CaptureChannel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qvtest {

Sandbox::Sandbox()
{
    const QString r = m_dir.path();
    for (const char *sub :
         {"home", "config", "data", "cache", "runtime", "tmp", "machine", "allusers", "capture", "instance"})
        QDir(r).mkpath(QString::fromLatin1(sub));
    for (const char *sub : {"/runtime", "/capture", "/instance"})
        QFile::setPermissions(r + sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setVar("HOME", r + "/home");
    setVar("XDG_CONFIG_HOME", r + "/config");
    setVar("XDG_DATA_HOME", r + "/data");
    setVar("XDG_CACHE_HOME", r + "/cache");
    setVar("XDG_RUNTIME_DIR", r + "/runtime");
    setVar("TMPDIR", r + "/tmp");
    // The client and the printer side of this test meet here, not in the user's real folder.
    setVar("QUORVANE_CAPTURE_FOLDER", r + "/capture");
    // Each sandbox's client is the one client of its user: the user's real ones are left alone.
    setVar("QUORVANE_INSTANCE_SCOPE", r + "/instance");
    // No print queue exists unless a test starts its own scheduler.
    setVar("CUPS_SERVER", r + "/no-cups.sock");
    setVar("QUORVANE_MACHINE_REGISTRY", machineRegistryFile());
    setVar("QUORVANE_USER_REGISTRY", userRegistryFile());
    setVar("ALLUSERSPROFILE", r + "/allusers");
    for (const char *name : {"TEMP", "LOCALAPPDATA", "APPDATA", "USERPROFILE"})
        setVar(name, QString());
    // Tests never reach the desktop's secret service; suites that test secrets install a fake.
    setVar("QUORVANE_SECRET_STORE", "off");
}

namespace {

// Capture blocks outlive a process that is killed while holding one: the block of `folder` (the
// user's real one when empty) is removed unless a live process still holds it.
void removeLeftCaptureBlock(const QString &folder)
{
    TCaptureChannel channel(folder);
    channel.Open(); // takes over a left block alone, and removes it when it closes
}

} // namespace

Sandbox::~Sandbox()
{
    removeLeftCaptureBlock(m_dir.path() + "/capture");
    if (m_realCaptureFolder) {
        qunsetenv("QUORVANE_CAPTURE_FOLDER");
        removeLeftCaptureBlock(QString());
    }
    for (const auto &[name, value] : m_saved)
        qputenv(name.constData(), value);
    for (const QByteArray &name : m_unset)
        qunsetenv(name.constData());
}

QString Sandbox::machineRegistryFile() const { return m_dir.path() + "/machine/registry.ini"; }
QString Sandbox::userRegistryFile() const { return m_dir.path() + "/config/quorvane/registry.ini"; }

void Sandbox::setEnv(const char *name, const QString &value) { setVar(name, value); }

void Sandbox::useRealCaptureFolder()
{
    if (!m_realCaptureFolder)
        m_realCaptureFolder = std::make_unique<RealCaptureFolderLock>();
    setVar("QUORVANE_CAPTURE_FOLDER", QString());
}

void Sandbox::setVar(const char *name, const QString &value)
{
    // Only the value from before the sandbox is restored, however often a test changes it.
    const QByteArray key(name);
    bool recorded = m_unset.contains(key);
    for (const auto &saved : m_saved)
        recorded = recorded || saved.first == key;
    if (!recorded) {
        if (qEnvironmentVariableIsSet(name))
            m_saved.append({key, qgetenv(name)});
        else
            m_unset.append(key);
    }
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

RealCaptureFolderLock::RealCaptureFolderLock()
{
    // A kernel lock: held until this object ends or its process dies, however the process is named.
    const QByteArray path = QFile::encodeName(QStringLiteral("/tmp/qv-test-capture-%1.lock").arg(::geteuid()));
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600); // not TMPDIR: sandboxes move it
    while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (m_fd < 0)
        std::fprintf(stderr, "cannot lock the real capture folder: %s\n", std::strerror(errno));
    removeLeftJobs();
}

RealCaptureFolderLock::~RealCaptureFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void RealCaptureFolderLock::removeLeftJobs()
{
    // Whatever waits in the real folders now was left by a test run that was killed or failed
    // (only the holder of this lock prints there): a client this test starts would take it.
    for (const QString &capture : {QStringLiteral("/run/user/%1/quorvane/").arg(::geteuid()),
                                   QStringLiteral("/tmp/quorvane-%1/").arg(::geteuid())}) {
        QDir spool(capture + QStringLiteral("Printer"));
        if (!spool.exists())
            continue;
        for (const QFileInfo &entry :
             spool.entryInfoList({".job-*", "job-*", "*.tif", "*.part", "*.txt", "*.pdf", "*.gs"},
                                 QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            const bool removed = entry.isDir() && !entry.isSymLink()
                                     ? QDir(entry.absoluteFilePath()).removeRecursively()
                                     : QFile::remove(entry.absoluteFilePath());
            std::fprintf(stderr, "%s left by an earlier test run: %s\n", removed ? "removed" : "cannot remove",
                         qPrintable(entry.absoluteFilePath()));
        }
    }
}

QString sourcePath(const QString &relative) { return QStringLiteral(QV_SOURCE_DIR "/") + relative; }
QString binaryPath(const QString &relative) { return QStringLiteral(QV_BINARY_DIR "/") + relative; }

QString programPath(const QString &name)
{
    const QString folder = qEnvironmentVariable("QV_PROGRAM_DIR");
    return folder.isEmpty() ? binaryPath("bin/" + name) : folder + QLatin1Char('/') + name;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &file : QDir(from).entryInfoList(QDir::Files | QDir::Hidden))
        if (!QFile::copy(file.absoluteFilePath(), QDir(to).filePath(file.fileName())))
            return false;
    return true;
}

} // namespace qvtest
