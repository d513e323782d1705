#include "platform/system/UserFolders.h"

#include "platform/system/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UserFolders {

namespace {

Q_LOGGING_CATEGORY(lcUserFolders, "qv.folders")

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

bool EnsurePrivateFolderWithParents(const QString &path, QString *error)
{
    const QString clean = QDir::cleanPath(path);
    QDir().mkpath(QFileInfo(clean).absolutePath());
    const QByteArray native = QFile::encodeName(clean);
    if (::mkdir(native.constData(), 0700) != 0 && errno == EEXIST) {
        // Earlier versions made some of these folders with the usual mode: one of this user that
        // others could only read is closed to them. One they could write stays refused.
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st = {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0 &&
            (st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) == 0)
            qCInfo(lcUserFolders).noquote() << QStringLiteral("%1 is private now").arg(path);
        if (fd >= 0)
            ::close(fd);
    }
    return EnsurePrivateFolder(path, error);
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

// A private folder of this user at `path` that is there already; nothing is created.
bool existsAsPrivateFolder(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(QDir::cleanPath(path)).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The account's home from the user database: the printer backend has none of the user's
// environment, and both sides must find the same record.
QString accountHome()
{
    const passwd *account = ::getpwuid(::geteuid());
    return account && account->pw_dir && *account->pw_dir ? QString::fromLocal8Bit(account->pw_dir) : QString();
}

QString recordFolderOfAccount()
{
    const QString home = accountHome();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.local/share/quorvane/");
}

QString readRecord(const QString &file)
{
    // Only a regular file of this user that nobody else may change is believed.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QString();
    struct stat st = {};
    QByteArray text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text = QByteArray(buffer, int(n));
    }
    ::close(fd);
    return QFile::decodeName(text.trimmed());
}

} // namespace

QString SessionTempFolderIn(const QString &tmpBase, const QString &recordFolder, QString *error)
{
    const QString shared = withSlash(tmpBase) + QStringLiteral("quorvane-%1/").arg(::geteuid());
    QString sharedError;
    if (EnsurePrivateFolder(shared, &sharedError))
        return shared;
    // The name is taken by someone else: a fresh folder of a name nobody can foresee, whose name
    // is kept where only this user can write, so that the printer backend finds it too.
    QString why;
    if (recordFolder.isEmpty() || !EnsurePrivateFolderWithParents(recordFolder, &why)) {
        setError(error, why.isEmpty() ? sharedError : sharedError + QLatin1Char(' ') + why);
        return QString();
    }
    const QString record = withSlash(recordFolder) + QStringLiteral("session-folder");
    // Client and backend may both need it at once: one of them makes it.
    TFileLock lock(record + QStringLiteral(".lock"));
    if (!lock.Lock(10000, &why)) {
        setError(error, sharedError + QLatin1Char(' ') + why);
        return QString();
    }
    const QString prefix = withSlash(tmpBase) + QStringLiteral("quorvane-%1-").arg(::geteuid());
    // Said once per process: where this user's files are when they are not where one looks first.
    static std::atomic_bool told{false};
    const auto tell = [&](const QString &folder) {
        if (!told.exchange(true))
            qCWarning(lcUserFolders).noquote()
                << QStringLiteral("%1 is not this user's private folder; this user's session folder is %2")
                       .arg(shared, folder);
        return withSlash(folder);
    };
    const QString recorded = readRecord(record);
    if (recorded.startsWith(prefix) && !recorded.mid(prefix.size()).contains(u'/') && EnsurePrivateFolder(recorded))
        return tell(recorded);
    QByteArray pattern = QFile::encodeName(prefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        setError(error, sharedError);
        return QString();
    }
    const QString made = QFile::decodeName(pattern);
    QSaveFile file(record);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(QFile::encodeName(made) + '\n') < 0 || !file.commit()) {
        ::rmdir(pattern.constData());
        setError(error, sharedError);
        return QString();
    }
    return tell(made);
}

namespace {

// /tmp/quorvane-<uid>/, or the private folder made in its place when someone else has the name.
QString sessionTempFolder(QString *error)
{
    return SessionTempFolderIn(QStringLiteral("/tmp"), recordFolderOfAccount(), error);
}

// The fallback folder made earlier, when there is one; nothing is created.
QString recordedSessionFolder()
{
    const QString folder = recordFolderOfAccount();
    if (folder.isEmpty())
        return QString();
    const QString recorded = readRecord(folder + QStringLiteral("session-folder"));
    return !recorded.isEmpty() && existsAsPrivateFolder(recorded) ? withSlash(recorded) : QString();
}

// $XDG_RUNTIME_DIR when it is a folder of this user that nobody else may enter.
QString sessionRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat st = {};
    const bool own = !runtime.isEmpty() && ::lstat(QFile::encodeName(runtime).constData(), &st) == 0 &&
                     S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    return own ? withSlash(runtime) : QString();
}

QString privateSubfolder(const QString &base, const QString &name, QString *error)
{
    if (base.isEmpty()) {
        setError(error, QStringLiteral("No home folder is known for this user."));
        return QString();
    }
    const QString folder = withSlash(base) + name + u'/';
    return EnsurePrivateFolderWithParents(folder, error) ? folder : QString();
}

} // namespace

int OpenOwnFolder(const QString &path, QString *error)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty()) {
        setError(error, QStringLiteral("No folder is given."));
        return -1;
    }
    QDir().mkpath(QFileInfo(clean).absolutePath());
    const QByteArray native = QFile::encodeName(clean);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        setError(error, QStringLiteral("The folder \"%1\" cannot be created.").arg(path));
        return -1;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setError(error, QStringLiteral("\"%1\" is not a folder.").arg(path));
        return -1;
    }
    // Checked on what was opened: a name swapped afterwards no longer matters.
    struct stat st = {};
    QString why;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
        why = QStringLiteral("\"%1\" is not a folder.").arg(path);
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("The folder \"%1\" belongs to another user.").arg(path);
    else if ((st.st_mode & 022) != 0)
        why = QStringLiteral("Other users may write into the folder \"%1\".").arg(path);
    if (!why.isEmpty()) {
        ::close(fd);
        setError(error, why);
        return -1;
    }
    return fd;
}

QString UserTempFolder(QString *error)
{
    if (const QString runtime = sessionRuntimeFolder(); !runtime.isEmpty()) {
        const QString folder = runtime + QStringLiteral("quorvane/");
        return EnsurePrivateFolder(folder, error) ? folder : QString();
    }
    const QString base = qEnvironmentVariable("TMPDIR");
    if (base.isEmpty() || QDir::cleanPath(base) == QLatin1String("/tmp"))
        return sessionTempFolder(error);
    const QString folder = withSlash(base) + QStringLiteral("quorvane-%1/").arg(::geteuid());
    return EnsurePrivateFolder(folder, error) ? folder : QString();
}

QString UserCacheFolder(QString *error)
{
    const QString base =
        variableOr("XDG_CACHE_HOME", home().isEmpty() ? QString() : home() + QStringLiteral("/.cache"));
    return privateSubfolder(base, QStringLiteral("quorvane"), error);
}

QString UserDataFolder(QString *error)
{
    const QString base =
        variableOr("XDG_DATA_HOME", home().isEmpty() ? QString() : home() + QStringLiteral("/.local/share"));
    return privateSubfolder(base, QStringLiteral("quorvane"), error);
}

QString EarlierTempFolder()
{
    const QString folder = sharedTempFolder();
    return existsAsPrivateFolder(folder) ? folder : QString();
}

QString CaptureFolder(QString *error)
{
    QString folder = qEnvironmentVariable("QUORVANE_CAPTURE_FOLDER");
    if (!folder.isEmpty()) {
        folder = withSlash(folder);
    } else {
        const QString runtime = loginRuntimeFolder();
        if (runtime.isEmpty())
            return sessionTempFolder(error);
        folder = runtime + QStringLiteral("/quorvane/");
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
    // Checked without creating: a folder another user made is not looked into.
    for (const QString &folder : {QStringLiteral("/run/user/%1/quorvane/").arg(::geteuid()), sharedTempFolder()})
        if (!folders.contains(folder) && existsAsPrivateFolder(folder))
            folders << folder;
    if (const QString recorded = recordedSessionFolder(); !recorded.isEmpty() && !folders.contains(recorded))
        folders << recorded;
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
    if (folders.isEmpty()) {
        const QString temp = sessionTempFolder(error);
        return temp.isEmpty() ? QStringList() : QStringList{temp};
    }
    // Only what a start before the login folder may have used; nothing is made for it now.
    if (existsAsPrivateFolder(sharedTempFolder()))
        folders << sharedTempFolder();
    else if (const QString recorded = recordedSessionFolder(); !recorded.isEmpty())
        folders << recorded;
    return folders;
}

namespace {

// Removes the entry `name` of the folder `parent` with everything below it, never following a
// link; entries of another owner stay, and with them the folders above them. False when anything
// stayed.
bool removeOwnTree(int parent, const QByteArray &name)
{
    struct stat st = {};
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (st.st_uid != ::geteuid())
        return false;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT;
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // Read whole before anything goes: removing while reading may skip entries.
    QByteArrayList names;
    while (const dirent *entry = ::readdir(dir))
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names << QByteArray(entry->d_name);
    bool all = true;
    for (const QByteArray &entry : names)
        all = removeOwnTree(::dirfd(dir), entry) && all;
    ::closedir(dir);
    return all && (::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

// Whether the folder `name` in `parent` holds an entry; a link or no folder holds none.
bool holdsEntries(int parent, const char *name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bool found = false;
    while (const dirent *entry = ::readdir(dir))
        found = found || (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0);
    ::closedir(dir);
    return found;
}

bool holdsFile(int parent, const char *folder, const char *name)
{
    const int fd = ::openat(parent, folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st = {};
    const bool found = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(fd);
    return found;
}

bool isSameOrBelow(const QString &path, const QString &folder)
{
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    return p == f || p.startsWith(f + u'/');
}

// Removes the folder `name` of `base` when it is this user's private folder and nothing in it is
// still wanted: a print job waiting in its spool folder, an address-book cache an earlier version
// kept there (both are taken by a later start, and the folder goes then).
bool removeUnusedFolder(int base, const QString &path, const QStringList &inUse)
{
    for (const QString &used : inUse)
        if (!used.trimmed().isEmpty() && (isSameOrBelow(used.trimmed(), path) || isSameOrBelow(path, used.trimmed())))
            return false;
    const QByteArray name = QFile::encodeName(QFileInfo(QDir::cleanPath(path)).fileName());
    const int fd = ::openat(base, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st = {};
    const bool own = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    const bool wanted = holdsEntries(fd, "Printer") || holdsFile(fd, "Brimo", "AddressBooksCache.db3");
    ::close(fd);
    return own && !wanted && removeOwnTree(base, name);
}

} // namespace

QStringList RemoveUnusedTempFoldersIn(const QString &tmpBase, const QString &recordFolder, const QStringList &inUse)
{
    QStringList removed;
    const int base =
        ::open(QFile::encodeName(QDir::cleanPath(tmpBase)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0)
        return removed;
    const QString shared = withSlash(tmpBase) + QStringLiteral("quorvane-%1/").arg(::geteuid());
    if (removeUnusedFolder(base, shared, inUse))
        removed << shared;
    // The folder made when someone else had that name: only one of the name it was made with.
    const QString record =
        recordFolder.isEmpty() ? QString() : withSlash(recordFolder) + QStringLiteral("session-folder");
    const QString recorded = record.isEmpty() ? QString() : readRecord(record);
    const QString prefix = withSlash(tmpBase) + QStringLiteral("quorvane-%1-").arg(::geteuid());
    if (recorded.startsWith(prefix) && !recorded.mid(prefix.size()).contains(u'/') && recorded.size() > prefix.size()) {
        struct stat st = {};
        const bool gone = ::fstatat(base, QFile::encodeName(recorded.mid(withSlash(tmpBase).size())).constData(), &st,
                                    AT_SYMLINK_NOFOLLOW) != 0 &&
                          errno == ENOENT;
        if (removeUnusedFolder(base, recorded, inUse))
            removed << withSlash(recorded);
        if (gone || removed.contains(withSlash(recorded)))
            QFile::remove(record);
    }
    ::close(base);
    if (!removed.isEmpty())
        qCInfo(lcUserFolders).noquote() << "Removed what earlier sessions left:" << removed.join(QStringLiteral(", "));
    return removed;
}

QStringList RemoveUnusedTempFolders(const QStringList &inUse)
{
    // Without the login folder the printer backend meets the client under /tmp; folders a test
    // chose leave the user's real ones to the user's real client.
    if (loginRuntimeFolder().isEmpty() || !qEnvironmentVariable("QUORVANE_CAPTURE_FOLDER").isEmpty() ||
        !qEnvironmentVariable("QUORVANE_INSTANCE_SCOPE").isEmpty())
        return QStringList();
    // This process's own session folder is under /tmp when it has no runtime folder of its own.
    const QString tmp = qEnvironmentVariable("TMPDIR");
    if (sessionRuntimeFolder().isEmpty() && (tmp.isEmpty() || QDir::cleanPath(tmp) == QLatin1String("/tmp")))
        return QStringList();
    return RemoveUnusedTempFoldersIn(QStringLiteral("/tmp"), recordFolderOfAccount(), inUse);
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
