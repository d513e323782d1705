#include "ClientSocketPaths.h"

#include "UserFolders.h"

#include <pwd.h>
#include <unistd.h>

namespace {

// Pipe name of the current user: the fixed prefix and the user name without blanks.
// TODO(merge): use GetPipeServerName of the helpers once they are on main.
QString pipeServerName()
{
    QString user;
    if (const passwd *entry = ::getpwuid(::geteuid()))
        user = QString::fromLocal8Bit(entry->pw_name);
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    const QString prefix = QStringLiteral("QuorvaneClientPipeServer");
    if (user.compare(QLatin1String("Unknown"), Qt::CaseInsensitive) == 0)
        return prefix;
    return prefix + user.remove(QLatin1Char(' '));
}

QString inRuntimeFolder(const QString &name, QString *error)
{
    const QString folder = UserFolders::RuntimeFolder(error);
    return folder.isEmpty() ? QString() : folder + name;
}

} // namespace

QString ClientPipeSocketPath(QString *error)
{
    return inRuntimeFolder(pipeServerName(), error);
}

QString ClientMessageSocketPath(QString *error)
{
    return inRuntimeFolder(kClientMessageServerName, error);
}

QString ClientInstanceLockPath(QString *error)
{
    return inRuntimeFolder(kClientInstanceLockName, error);
}
