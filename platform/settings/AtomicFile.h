#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

// Files that several processes share (registry files, the shared settings file) are changed
// under "<file>.lock" and replaced by rename, so a reader always sees either the old or the new
// content, never half of it, and two writers never lose each other's change. The lock is a
// kernel lock on the open lock file: a writer killed while holding it leaves nothing that stalls
// the next one. A file that is a symbolic link is changed at its target; the link stays.
namespace AtomicFile {

// Settings files are a few kilobytes; anything far bigger is not one and is never parsed.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

// What identifies one version of a file: a change by rename gives a new inode, one in place a new
// size or modification time.
struct TFileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const TFileStamp &) const = default;
};

enum class TReadStatus {
    Ok,
    Missing, // no file (also a link to nothing): reads as empty
    Refused, // a file that is no settings file (FIFO, device, too big) or may not be read
    Failed   // cannot be read at all (a folder in its place, an I/O error)
};

struct TReadResult
{
    TReadStatus status = TReadStatus::Missing;
    QByteArray content; // empty unless Ok
    TFileStamp stamp;   // of what was read (Ok) or refused
    QString error;
};

// Reads without ever blocking on a FIFO or reading more than kMaxFileSize: the open descriptor
// must be a regular file of a sane size.
TReadResult readFile(const QString &path);

// The stamp of the file a path names now (following links); nullopt, with the reason in `error`,
// when there is none.
std::optional<TFileStamp> stampOf(const QString &path, int *error = nullptr);

// The whole file, an empty array for a missing file, nullopt when it exists but cannot be read.
std::optional<QByteArray> read(const QString &path);

// The file a path finally names, following symbolic links; the path itself when it is none.
QString resolvedTarget(const QString &path);

// Reads the current content under the lock, lets `change` edit it (returning false leaves the
// file alone) and writes the result by rename; a result equal to the current content writes
// nothing. A new file gets `newFilePermissions`; an existing one keeps its permissions unless
// `forcePermissions` is set. The content reaches the disk before the rename unless `durable` is
// off (for copies that are made again at every use). A file that was refused on reading is never
// replaced.
bool modify(const QString &path, const std::function<bool(QByteArray &)> &change,
            QFileDevice::Permissions newFilePermissions, bool forcePermissions, QString *error = nullptr,
            bool durable = true);

// Replaces the file with `content` under the lock.
bool write(const QString &path, const QByteArray &content, QFileDevice::Permissions newFilePermissions,
           bool forcePermissions, QString *error = nullptr, bool durable = true);

// Copies `source`, a regular file, to `target` as `write` does, without a lock (for a file only
// its maker writes): a new file beside it, synced, renamed into place and the folder synced, each
// step checked. False, with nothing left of the copy, when one fails.
bool copyDurably(const QString &source, const QString &target, QFileDevice::Permissions permissions,
                 QString *error = nullptr);

// Syncs the folder that holds `path`, so that a rename into it survives a power loss.
bool syncFolder(const QString &path, QString *error = nullptr);

// Removes the temporary copies ".<name>.XXXXXX" of `path` that a writer killed before its rename
// left beside the file: only regular files of this user, older than a minute (a writer that is
// still at work is younger). `modify` does it before each write; the program at its start.
// Answers how many were removed.
int removeStaleCopies(const QString &path);

// Whether `modify` could change the file, found without changing it: the folder takes new files
// and an existing file opens for writing.
bool isWritable(const QString &path);

// How many times file contents were flushed to the disk by this process (for measurements).
qint64 durableWriteCount();

} // namespace AtomicFile
