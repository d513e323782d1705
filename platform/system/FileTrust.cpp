/*
 * Resolves the path to its canonical target and checks that file, then each folder from its parent
 * up to the root, using stat, access and othersCannotChange. The first check that fails returns
 * false and puts its reason in why.
 */
#include "platform/system/FileTrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace FileTrust {

namespace {

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

// Nobody but this user (or root) can change what lies at this place.
bool othersCannotChange(const struct stat &state)
{
    if (state.st_uid != ::geteuid() && state.st_uid != 0)
        return false;
    // Write access for all is accepted only on a sticky folder, where others cannot remove or
    // rename entries they do not own.
    if ((state.st_mode & S_IWOTH) != 0 && !(S_ISDIR(state.st_mode) && (state.st_mode & S_ISVTX) != 0))
        return false;
    // Group write is accepted when the group is the user's effective group, with the same
    // sticky-folder exception otherwise.
    if ((state.st_mode & S_IWGRP) != 0 && state.st_gid != ::getegid() &&
        !(S_ISDIR(state.st_mode) && (state.st_mode & S_ISVTX) != 0))
        return false;
    return true;
}

} // namespace

bool IsUsersFile(const QString &path, qint64 maxBytes, QString *why)
{
    // canonicalFilePath follows every link and is empty for a missing file, so the checks below
    // apply to the real target.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return fail(why, QStringLiteral("no such file"));
    struct stat state
    {
    };
    if (::stat(QFile::encodeName(canonical).constData(), &state) != 0 || !S_ISREG(state.st_mode))
        return fail(why, QStringLiteral("not a regular file"));
    if (::access(QFile::encodeName(canonical).constData(), R_OK) != 0)
        return fail(why, QStringLiteral("not readable"));
    if (!othersCannotChange(state))
        return fail(why, QStringLiteral("another user can change it"));
    if (state.st_size > maxBytes)
        return fail(why, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    // Walks upward through absolutePath of each folder and stops once the root itself has been
    // checked; for example, /home/u/a.ini checks /home/u, then /home, then /.
    for (QString folder = QFileInfo(canonical).absolutePath();; folder = QFileInfo(folder).absolutePath()) {
        struct stat above
        {
        };
        if (::stat(QFile::encodeName(folder).constData(), &above) != 0 || !othersCannotChange(above))
            return fail(why, QStringLiteral("another user can change the folder %1").arg(folder));
        if (folder == QDir::rootPath())
            break;
    }
    return true;
}

} // namespace FileTrust
