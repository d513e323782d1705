#include "platform/system/UserFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace UserFolders {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString withSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

QString variableOr(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

QString home()
{
    const QString h = qEnvironmentVariable("HOME");
    return h.isEmpty() ? QDir::homePath() : h;
}

} // namespace

bool EnsurePrivateFolder(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        setError(error, QStringLiteral("The folder \"%1\" cannot be created.").arg(path));
        return false;
    }
    struct stat st = {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        setError(error, QStringLiteral("\"%1\" is not a folder.").arg(path));
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        setError(error, QStringLiteral("The folder \"%1\" belongs to another user.").arg(path));
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        setError(error, QStringLiteral("The folder \"%1\" is open to other users.").arg(path));
        return false;
    }
    return true;
}

QString UserTempFolder(QString *error)
{
    QString base = qEnvironmentVariable("TMPDIR");
    if (base.isEmpty())
        base = QStringLiteral("/tmp");
    const QString folder = withSlash(base) + QStringLiteral("quorvane-%1/").arg(::geteuid());
    return EnsurePrivateFolder(folder, error) ? folder : QString();
}

namespace {

// The user's runtime folder that the login manager made ("/run/user/<uid>"); empty when there is
// none, or when it is a stale one of a former owner of the uid.
QString loginRuntimeFolder()
{
    const QString runtime = QStringLiteral("/run/user/%1").arg(::geteuid());
    struct stat st = {};
    const bool own = ::lstat(QFile::encodeName(runtime).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
                     st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    return own ? runtime : QString();
}

QString sharedTempFolder() { return QStringLiteral("/tmp/quorvane-%1/").arg(::geteuid()); }

} // namespace

QString CaptureFolder(QString *error)
{
    QString folder = qEnvironmentVariable("QUORVANE_CAPTURE_FOLDER");
    if (!folder.isEmpty()) {
        folder = withSlash(folder);
    } else {
        const QString runtime = loginRuntimeFolder();
        folder = !runtime.isEmpty() ? runtime + QStringLiteral("/quorvane/") : sharedTempFolder();
    }
    return EnsurePrivateFolder(folder, error) ? folder : QString();
}

QStringList CaptureFolders()
{
    QStringList folders;
    const QString current = CaptureFolder();
    if (!current.isEmpty())
        folders << current;
    if (!qEnvironmentVariable("QUORVANE_CAPTURE_FOLDER").isEmpty())
        return folders;
    for (const QString &folder : {QStringLiteral("/run/user/%1/quorvane/").arg(::geteuid()),
                                  QStringLiteral("/tmp/quorvane-%1/").arg(::geteuid())}) {
        struct stat st = {};
        // Checked without creating: a folder another user made is not looked into.
        if (!folders.contains(folder) && ::lstat(QFile::encodeName(folder).constData(), &st) == 0 &&
            EnsurePrivateFolder(folder))
            folders << folder;
    }
    return folders;
}

QStringList InstanceFolders(QString *error)
{
    const QString scope = qEnvironmentVariable("QUORVANE_INSTANCE_SCOPE");
    if (!scope.isEmpty())
        return EnsurePrivateFolder(withSlash(scope), error) ? QStringList{withSlash(scope)} : QStringList();
    // The login folder may appear after a start made without it: every start also locks the
    // temp folder, where a start made before it has its lock.
    QStringList folders;
    if (const QString runtime = loginRuntimeFolder(); !runtime.isEmpty()) {
        const QString folder = runtime + QStringLiteral("/quorvane/");
        if (EnsurePrivateFolder(folder, error))
            folders << folder;
    }
    QString tempError;
    if (EnsurePrivateFolder(sharedTempFolder(), &tempError))
        folders << sharedTempFolder();
    else if (folders.isEmpty() && error)
        *error = tempError;
    return folders;
}

QString RuntimeFolder(QString *error)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder;
    if (!runtime.isEmpty()) {
        folder = withSlash(runtime) + QStringLiteral("quorvane/");
    } else {
        const QString temp = CaptureFolder(error);
        if (temp.isEmpty())
            return QString();
        folder = temp + QStringLiteral("run/");
    }
    return EnsurePrivateFolder(folder, error) ? folder : QString();
}

QString EnvironmentMacroValue(const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return QString();
    auto is = [&](const char *macro) { return n.compare(QLatin1String(macro), Qt::CaseInsensitive) == 0; };
    if (is("TEMP")) {
        QString t = UserTempFolder();
        if (t.size() > 1)
            t.chop(1);
        return t;
    }
    if (is("ALLUSERSPROFILE"))
        return variableOr("ALLUSERSPROFILE", QStringLiteral("/var/lib/quorvane"));
    if (is("LOCALAPPDATA"))
        return variableOr("LOCALAPPDATA", variableOr("XDG_DATA_HOME", home() + QStringLiteral("/.local/share")));
    if (is("APPDATA"))
        return variableOr("APPDATA", variableOr("XDG_CONFIG_HOME", home() + QStringLiteral("/.config")));
    if (is("USERPROFILE"))
        return variableOr("USERPROFILE", home());
    return qEnvironmentVariable(n.toLocal8Bit().constData());
}

} // namespace UserFolders
