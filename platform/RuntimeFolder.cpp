#include "RuntimeFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

bool EnsurePrivateFolder(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        setError(error, QStringLiteral("Cannot create the folder %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        setError(error, QStringLiteral("Cannot examine the folder %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        setError(error, QStringLiteral("%1 is not a folder").arg(path));
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        setError(error, QStringLiteral("The folder %1 belongs to another user").arg(path));
        return false;
    }
    if ((info.st_mode & 077) != 0) {
        setError(error, QStringLiteral("The folder %1 is open to other users").arg(path));
        return false;
    }
    return true;
}

QString GetRuntimeFolder(QString *error)
{
    QString base;
    const QString xdgRuntime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdgRuntime.isEmpty()) {
        base = withSlash(xdgRuntime);
    } else {
        QString temp = qEnvironmentVariable("TMPDIR");
        if (temp.isEmpty())
            temp = QStringLiteral("/tmp");
        base = withSlash(withSlash(temp) + QStringLiteral("quorvane-%1").arg(::geteuid()));
        if (!EnsurePrivateFolder(base, error))
            return QString();
        base += QStringLiteral("run/");
        if (!EnsurePrivateFolder(base, error))
            return QString();
        return base;
    }
    const QString folder = base + QStringLiteral("quorvane/");
    if (!EnsurePrivateFolder(folder, error))
        return QString();
    return folder;
}
