#pragma once

#include <QString>

// Folder of the program's local sockets and its single-instance lock (see UserFolders.h):
// $XDG_RUNTIME_DIR/quorvane/ when XDG_RUNTIME_DIR is set, else the per-user temp folder + run/.
// Created with mode 0700; an existing folder that another user owns, or that the group or
// others can reach, is refused. The result ends with "/"; empty with `error` filled on failure.
QString GetRuntimeFolder(QString *error = nullptr);

// Makes sure `path` is a private folder of the current user: creates it 0700 when missing,
// refuses a symbolic link, a foreign owner or group/world access.
bool EnsurePrivateFolder(const QString &path, QString *error);
