#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>

// Files that several processes share (registry files, the shared settings file) are changed
// under "<file>.lock" and replaced by rename, so a reader always sees either the old or the new
// content, never half of it, and two writers never lose each other's change.
namespace AtomicFile {

// The whole file, an empty array for a missing file, nullopt when it exists but cannot be read.
std::optional<QByteArray> read(const QString &path);

// Reads the current content under the lock, lets `change` edit it (returning false leaves the
// file alone) and writes the result by rename. A new file gets `newFilePermissions`; an existing
// one keeps its permissions unless `forcePermissions` is set. The content reaches the disk before
// the rename unless `durable` is off (for copies that are made again at every use).
bool modify(const QString &path, const std::function<bool(QByteArray &)> &change,
            QFileDevice::Permissions newFilePermissions, bool forcePermissions, QString *error = nullptr,
            bool durable = true);

// Replaces the file with `content` under the lock.
bool write(const QString &path, const QByteArray &content, QFileDevice::Permissions newFilePermissions,
           bool forcePermissions, QString *error = nullptr, bool durable = true);

// Whether `modify` could change the file, found without changing it: the folder takes new files
// and an existing file opens for writing.
bool isWritable(const QString &path);

} // namespace AtomicFile
