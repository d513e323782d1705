#pragma once

#include "platform/settings/AtomicFile.h"
#include "platform/settings/IniDocument.h"

#include <QString>

#include <memory>

// One parsed version of a settings file.
struct TIniSnapshot
{
    // Empty for a missing or refused file, null when the file cannot be read at all.
    std::shared_ptr<const TIniDocument> document;
    AtomicFile::TReadStatus status = AtomicFile::TReadStatus::Missing;
    QString error;
};

// The parsed settings files of this process. A file is parsed again only when what its path names
// changed (device and inode, size, modification or change time), so every read still sees the
// changes of other processes at once but costs one stat. A version whose time stamps are too
// recent to tell a later change of the same size apart is read again (not parsed again) until it
// has aged. A file that is refused or cannot be read is logged once per version.
class TIniDocumentCache
{
public:
    static TIniSnapshot load(const QString &path);
    // How many times a file was parsed by this process (for measurements and tests).
    static qint64 parseCount();
};
