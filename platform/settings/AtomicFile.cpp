#include "platform/settings/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

constexpr int kLockTimeoutMs = 10000;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

std::optional<QByteArray> read(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        return QByteArray();
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

bool modify(const QString &path, const std::function<bool(QByteArray &)> &change,
            QFileDevice::Permissions newFilePermissions, bool forcePermissions, QString *error, bool durable)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        setError(error, QStringLiteral("Cannot create the folder \"%1\".").arg(folder));
        return false;
    }
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(kLockTimeoutMs)) {
        setError(error, QStringLiteral("Cannot lock \"%1\".").arg(path));
        return false;
    }
    const std::optional<QByteArray> current = read(path);
    if (!current) {
        setError(error, QStringLiteral("Cannot read \"%1\".").arg(path));
        return false;
    }
    QByteArray content = *current;
    if (!change(content))
        return true;

    const bool existed = QFileInfo::exists(path);
    const QFileDevice::Permissions permissions =
        existed && !forcePermissions ? QFile::permissions(path) : newFilePermissions;

    QTemporaryFile temp(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        setError(error, QStringLiteral("Cannot write into the folder \"%1\".").arg(folder));
        return false;
    }
    if (temp.write(content) != content.size() || !temp.flush() || (durable && ::fsync(temp.handle()) != 0)) {
        setError(error, QStringLiteral("Cannot write \"%1\".").arg(path));
        return false;
    }
    temp.setPermissions(permissions);
    if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        setError(error, QStringLiteral("Cannot replace \"%1\".").arg(path));
        return false;
    }
    temp.setAutoRemove(false);
    return true;
}

bool write(const QString &path, const QByteArray &content, QFileDevice::Permissions newFilePermissions,
           bool forcePermissions, QString *error, bool durable)
{
    return modify(
        path,
        [&](QByteArray &data) {
            data = content;
            return true;
        },
        newFilePermissions, forcePermissions, error, durable);
}

bool isWritable(const QString &path)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return false;
    if (!info.exists())
        return true;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace AtomicFile
