#pragma once

// A private folder for the file-based targets, made once per process (not per input, which would
// cost more than the reading itself) and removed when the process ends.
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

inline QString FuzzTempFolder()
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        std::abort();
    return folder.path();
}
