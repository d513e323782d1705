/*
 * Forwards both runtime-folder calls unchanged to UserFolders, which does all the work.
 */
#include "RuntimeFolder.h"

#include "UserFolders.h"

bool EnsurePrivateFolder(const QString &path, QString *error)
{
    return UserFolders::EnsurePrivateFolder(path, error);
}

QString GetRuntimeFolder(QString *error)
{
    return UserFolders::RuntimeFolder(error);
}
