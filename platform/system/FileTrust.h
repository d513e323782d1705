#pragma once

#include <QString>

// Whether a file that a document or another program named may be read on this user's behalf.
namespace FileTrust {

// True for a regular file (links followed) that this user can read, owned by this user or root,
// that no other user may change: neither the file nor any folder above it is writable by others
// (a shared folder with the sticky bit counts as safe, a group write only for the user's own
// group), and at most `maxBytes` long. `why` says what failed.
bool IsUsersFile(const QString &path, qint64 maxBytes, QString *why = nullptr);

} // namespace FileTrust
