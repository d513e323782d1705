#pragma once

// A private folder for the file-based targets, made once per process (not per input, which would
// cost more than the reading itself) and removed when the process ends. In memory where there is
// such a file system: the durable writes of the readers' own files (fsync) cost nothing there.
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

inline QString FuzzTempFolder()
{
    static QTemporaryDir folder(
        (QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
        QStringLiteral("/qv-fuzz-XXXXXX"));
    if (!folder.isValid())
        std::abort();
    return folder.path();
}
