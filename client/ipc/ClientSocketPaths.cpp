/*
 * Builds the paths of the client's sockets in the user's runtime folder and of its instance locks
 * in the instance folders.
 */
#include "client/ipc/ClientSocketPaths.h"

#include "commons_clients/system/SystemHelpers.h"
#include "platform/system/UserFolders.h"

namespace {

QString inRuntimeFolder(const QString &name, QString *error)
{
    const QString folder = UserFolders::RuntimeFolder(error);
    // The name is appended straight to the folder, with no separator added. Without a runtime
    // folder the path is empty.
    return folder.isEmpty() ? QString() : folder + name;
}

} // namespace

QString ClientPipeSocketPath(QString *error) { return inRuntimeFolder(GetPipeServerName(), error); }

QString ClientMessageSocketPath(QString *error) { return inRuntimeFolder(kClientMessageServerName, error); }

QStringList ClientInstanceLockPaths(QString *error)
{
    QStringList paths;
    // One lock path per instance folder, in that folder order.
    for (const QString &folder : UserFolders::InstanceFolders(error))
        paths << folder + kClientInstanceLockName;
    return paths;
}

// The first lock path, or an empty string when there is no instance folder.
QString ClientInstanceLockPath(QString *error) { return ClientInstanceLockPaths(error).value(0); }
