/*
 * Reads and replaces small settings files so that a reader sees either the whole old content or
 * the whole new one. modify follows links to the real file, refuses anything that is not a regular
 * file within kMaxFileSize, and locks a ".lock" file beside the target. It then rereads the file
 * under the lock, applies the change, and hands the new content to replaceBy. replaceBy writes a
 * hidden temporary beside the target, optionally fsyncs it, sets its mode and renames it over the
 * target. readFile sorts outcomes into Missing, Refused, Failed and Ok; removeStaleCopies deletes
 * temporaries that interrupted writers left behind.
 */
#include "platform/settings/AtomicFile.h"

#include "platform/system/DescriptorWrite.h"
#include "platform/system/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

// How long modify waits for the lock before failing with the lock's error.
constexpr int kLockTimeoutMs = 10000;
// Bounds resolvedTarget so that a loop of links ends. After 40 hops the path reached so far is
// returned.
constexpr int kMaxLinkDepth = 40;

// Counts fsyncs that succeeded in replaceBy; atomic because writes can come from any thread.
std::atomic<qint64> g_durableWrites{0};

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Only the Owner, Group and Other flags are mapped. For example, ReadOwner | WriteOwner |
// ReadGroup gives 0640.
mode_t modeOf(QFileDevice::Permissions p)
{
    const struct
    {
        QFileDevice::Permission flag;
        mode_t mode;
    } bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH}};
    mode_t m = 0;
    for (const auto &b : bits)
        if (p.testFlag(b.flag))
            m |= b.mode;
    return m;
}

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

qint64 nanoseconds(const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Device and inode tell a renamed-in file apart from the old one even when the size and times
// match, because each replacement is a new inode.
TFileStamp stampFrom(const struct stat &st)
{
    TFileStamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modifiedNs = nanoseconds(st.st_mtim);
    s.changedNs = nanoseconds(st.st_ctim);
    return s;
}

// A temporary copy older than this is no longer being written.
constexpr qint64 kStaleCopyAgeNs = qint64(60) * 1000000000;

// mkostemp's six characters.
bool isTemporarySuffix(QStringView suffix)
{
    // mkostemp fills these with letters and digits only. ".settings.conf.a1B2c3" matches;
    // ".settings.conf.backup1" has seven characters and does not.
    if (suffix.size() != 6)
        return false;
    for (const QChar c : suffix)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}

// A new file beside `target`, filled by `fill`, synced (unless not `durable`), given `permissions`
// and renamed over `target`; nothing of it stays when a step fails. Errors name `path`.
bool replaceBy(const QString &target, const QString &path, const std::function<bool(int)> &fill,
               QFileDevice::Permissions permissions, QString *error, bool durable)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    // The temporary sits in the target's folder so that the rename stays on one file system and is
    // atomic. The leading dot hides it.
    QByteArray tempName =
        QFile::encodeName(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // mkostemp creates the file exclusively with mode 0600. fchmod gives it the final mode later.
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, QStringLiteral("Cannot write into the folder \"%1\": %2").arg(folder, systemError(errno)));
        return false;
    }
    bool ok = fill(fd);
    // errno is kept at once, because the close and unlink that follow can overwrite it before the
    // message is built.
    int code = ok ? 0 : errno;
    if (ok && durable) {
        ok = ::fsync(fd) == 0;
        code = ok ? 0 : errno;
        if (ok)
            ++g_durableWrites;
    }
    if (ok) {
        // The mode is set before the rename, so the target never appears with the temporary's
        // mode.
        ok = ::fchmod(fd, modeOf(permissions)) == 0;
        code = ok ? 0 : errno;
    }
    ::close(fd);
    if (!ok) {
        ::unlink(tempName.constData());
        setError(error, QStringLiteral("Cannot write \"%1\": %2").arg(path, systemError(code)));
        return false;
    }
    // rename swaps the target in one step. On failure the temporary is removed and the target is
    // untouched.
    if (::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0) {
        code = errno;
        ::unlink(tempName.constData());
        setError(error, QStringLiteral("Cannot replace \"%1\": %2").arg(path, systemError(code)));
        return false;
    }
    return true;
}

} // namespace

// Deletes only regular files owned by the effective user whose names fit ".name.XXXXXX" and whose
// last change is at least 60 s old; a copy still being written is younger than that. lstat keeps a
// link named like a copy from being followed. Returns how many were deleted.
int removeStaleCopies(const QString &path)
{
    const QFileInfo info(resolvedTarget(path));
    const QString prefix = QStringLiteral(".") + info.fileName() + QStringLiteral(".");
    const QDir folder(info.absolutePath());
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    int removed = 0;
    // No name filter: it would build a regular expression on every start for a plain prefix test.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (!name.startsWith(prefix) || !isTemporarySuffix(QStringView(name).mid(prefix.size())))
            continue;
        const QByteArray file = QFile::encodeName(folder.filePath(name));
        struct stat st = {};
        if (::lstat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (nanoseconds(now) - nanoseconds(st.st_mtim) < kStaleCopyAgeNs)
            continue;
        if (::unlink(file.constData()) == 0)
            ++removed;
    }
    return removed;
}

TReadResult readFile(const QString &path)
{
    TReadResult result;
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking so that a FIFO in the file's place cannot stop the reader in open().
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT) {
            result.status = TReadStatus::Missing;
        } else if (code == EACCES || code == EPERM || code == ENXIO) {
            result.status = TReadStatus::Refused;
            result.error = QStringLiteral("\"%1\" cannot be read: %2").arg(path, systemError(code));
        } else {
            result.status = TReadStatus::Failed;
            result.error = QStringLiteral("\"%1\" cannot be read: %2").arg(path, systemError(code));
        }
        return result;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        result.status = TReadStatus::Failed;
        result.error = QStringLiteral("\"%1\" cannot be read: %2").arg(path, systemError(errno));
        ::close(fd);
        return result;
    }
    // The stamp is filled in for Refused results too.
    result.stamp = stampFrom(st);
    if (S_ISDIR(st.st_mode)) {
        result.status = TReadStatus::Failed;
        result.error = QStringLiteral("\"%1\" is a folder, not a file.").arg(path);
    } else if (!S_ISREG(st.st_mode)) {
        result.status = TReadStatus::Refused;
        result.error = QStringLiteral("\"%1\" is not a regular file; it is not used.").arg(path);
    } else if (st.st_size > kMaxFileSize) {
        result.status = TReadStatus::Refused;
        result.error = QStringLiteral("\"%1\" is %2 bytes long, more than a settings file can be (%3); it is not used.")
                           .arg(path)
                           .arg(st.st_size)
                           .arg(kMaxFileSize);
    } else {
        // The file may grow while it is read: never take more than the limit.
        QByteArray data;
        // One byte more than the size, so an unchanged file ends with a zero-length read and no
        // extra allocation. For size 100, the 101-byte buffer takes 100 bytes and the next read
        // returns 0.
        data.resize(qsizetype(st.st_size) + 1);
        qsizetype got = 0;
        for (;;) {
            if (got == data.size()) {
                if (data.size() > kMaxFileSize)
                    break;
                // Growth is capped at one byte past the limit, enough to tell an oversized file.
                // Once got reaches kMaxFileSize + 1 the loop stops and the file is refused.
                data.resize(qMin<qsizetype>(data.size() * 2, kMaxFileSize + 1));
            }
            const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
            // A read interrupted by a signal is retried.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result.status = TReadStatus::Failed;
                result.error = QStringLiteral("\"%1\" cannot be read: %2").arg(path, systemError(errno));
                ::close(fd);
                return result;
            }
            if (n == 0)
                break;
            got += n;
        }
        if (got > kMaxFileSize) {
            result.status = TReadStatus::Refused;
            result.error = QStringLiteral("\"%1\" is more than a settings file can be (%2 bytes); it is not used.")
                               .arg(path)
                               .arg(kMaxFileSize);
        } else {
            // The buffer is trimmed to the bytes actually read.
            data.resize(got);
            result.status = TReadStatus::Ok;
            result.content = data;
        }
    }
    ::close(fd);
    return result;
}

// stat follows links, so the stamp is the real file's. errno goes to `error` when one is given.
std::optional<TFileStamp> stampOf(const QString &path, int *error)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    return stampFrom(st);
}

std::optional<QByteArray> read(const QString &path)
{
    TReadResult r = readFile(path);
    switch (r.status) {
    case TReadStatus::Ok:
        // Missing gives an empty array, so a missing file and an empty one read alike. Only
        // Refused and Failed give nullopt.
        return std::move(r.content);
    case TReadStatus::Missing:
        return QByteArray();
    case TReadStatus::Refused:
    case TReadStatus::Failed:
        break;
    }
    return std::nullopt;
}

QString resolvedTarget(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // Follows a chain of links one hop at a time. A link to nothing still yields its target, so a
    // write creates the file where the link points.
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        const QString target = info.symLinkTarget(); // absolute, also for a link to nothing
        if (target.isEmpty())
            return current;
        current = QDir::cleanPath(target);
    }
    return current;
}

bool modify(const QString &path, const std::function<bool(QByteArray &)> &change,
            QFileDevice::Permissions newFilePermissions, bool forcePermissions, QString *error, bool durable)
{
    // A link is written through: the temporary file and the lock sit beside the target.
    const QString target = resolvedTarget(path);
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    // What is no settings file is refused before any lock file is made beside it.
    if (const TReadResult first = readFile(target);
        first.status == TReadStatus::Refused || first.status == TReadStatus::Failed) {
        setError(error, first.error);
        return false;
    }
    if (!QDir().mkpath(folder)) {
        setError(error, QStringLiteral("Cannot create the folder \"%1\".").arg(folder));
        return false;
    }
    // The lock sits beside the resolved target, so writers that come through different links share
    // it.
    TFileLock lock(target + QStringLiteral(".lock"));
    if (!lock.Lock(kLockTimeoutMs, error))
        return false;
    // Reread under the lock, because another writer may have replaced the file since the first
    // read.
    const TReadResult current = readFile(target);
    if (current.status == TReadStatus::Refused || current.status == TReadStatus::Failed) {
        setError(error, current.error);
        return false;
    }
    QByteArray content = current.content;
    // When change declines, or leaves an existing file's content as it was, nothing is written and
    // the call succeeds. A missing file is still created, even with empty content.
    if (!change(content) || (current.status == TReadStatus::Ok && content == current.content))
        return true;

    const bool existed = current.status == TReadStatus::Ok;
    // A file its owner made read-only stays as it is, although the folder would take a new one.
    if (existed && ::access(QFile::encodeName(target).constData(), W_OK) != 0) {
        setError(error, QStringLiteral("\"%1\" is read-only.").arg(path));
        return false;
    }
    const QFileDevice::Permissions permissions =
        existed && !forcePermissions ? QFile::permissions(target) : newFilePermissions;
    // Old temporaries are cleared while the lock is held.
    removeStaleCopies(target);
    return replaceBy(
        target, path, [&](int fd) { return DescriptorWrite::WriteAll(fd, content); }, permissions, error, durable);
}

bool write(const QString &path, const QByteArray &content, QFileDevice::Permissions newFilePermissions,
           bool forcePermissions, QString *error, bool durable)
{
    // Goes through modify, so it takes the same lock and skips the write when the content is
    // already equal.
    return modify(
        path,
        [&](QByteArray &data) {
            data = content;
            return true;
        },
        newFilePermissions, forcePermissions, error, durable);
}

// Always fsyncs the copy, then fsyncs the folder so that the rename survives a crash. No lock is
// taken.
bool copyDurably(const QString &source, const QString &target, QFileDevice::Permissions permissions, QString *error)
{
    // Never blocks on a FIFO: only a regular file is copied.
    const int from = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (from < 0 || ::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
        // When the descriptor opened but fstat failed or the source is not a regular file, the
        // message reports EINVAL.
        const int code = from < 0 ? errno : EINVAL;
        if (from >= 0)
            ::close(from);
        setError(error, QStringLiteral("Cannot read \"%1\": %2").arg(source, systemError(code)));
        return false;
    }
    const bool copied =
        replaceBy(
            target, target, [from](int fd) { return DescriptorWrite::CopyAll(from, fd); }, permissions, error, true) &&
        syncFolder(target, error);
    ::close(from);
    return copied;
}

bool syncFolder(const QString &path, QString *error)
{
    // Syncs the folder of the resolved target, where the rename took place.
    const QString folder = QFileInfo(resolvedTarget(path)).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, QStringLiteral("Cannot open the folder \"%1\": %2").arg(folder, systemError(errno)));
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    // errno is read before close can change it.
    const int code = errno;
    ::close(fd);
    if (!synced)
        setError(error, QStringLiteral("Cannot sync the folder \"%1\": %2").arg(folder, systemError(code)));
    return synced;
}

bool isWritable(const QString &path)
{
    // Predicts whether modify could write. The folder needs write and search rights for the
    // temporary and the rename, and a missing file counts as writable. An existing file must be
    // regular, within kMaxFileSize, and open for writing.
    const QString target = resolvedTarget(path);
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return false;
    struct stat st = {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize)
        return false;
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Successful fsyncs of temporaries since the process started.
qint64 durableWriteCount() { return g_durableWrites.load(); }

} // namespace AtomicFile
