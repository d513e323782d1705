#pragma once

#include <QString>
#include <QStringList>

// The per-user folders of the program and the Windows folder macros mapped onto them.
namespace UserFolders {

// $TMPDIR (else /tmp) + "/quorvane-<uid>/", created mode 0700. An existing folder that is not a
// real folder owned by this user, or that others may enter, is refused: the result is empty and
// `error` tells why. The result ends with "/".
QString UserTempFolder(QString *error = nullptr);

// The user's private folder where the client and the printer backend meet: the same for both
// whatever their TMPDIR or XDG_RUNTIME_DIR, since CUPS starts the backend without the user's
// environment. "/run/user/<uid>/quorvane/" where the user's runtime folder exists (nobody else can
// make it), else "/tmp/quorvane-<uid>/"; $QUORVANE_CAPTURE_FOLDER when set (tests give each run its
// own). Created mode 0700; a folder that is not this user's private one is refused: the result is
// empty and `error` names it. Ends with "/".
QString CaptureFolder(QString *error = nullptr);

// Every capture folder of this user that already exists and is private, CaptureFolder() first:
// the backend uses /tmp/quorvane-<uid>/ while the user has no runtime folder and the runtime one
// once there is one, so jobs may wait in either. Nothing is created. Each ends with "/".
QStringList CaptureFolders();

// Folder for the program's local sockets and lock files: $XDG_RUNTIME_DIR/quorvane/ when that
// variable is set, else CaptureFolder() + "run/"; same mode and checks. Ends with "/".
QString RuntimeFolder(QString *error = nullptr);

// The folders where the program's single-instance lock lives, found by every start of this user
// whatever its environment says (XDG_RUNTIME_DIR, TMPDIR): "/run/user/<uid>/quorvane/" where the
// user's runtime folder exists, and "/tmp/quorvane-<uid>/" when it is this user's private folder.
// $QUORVANE_INSTANCE_SCOPE alone when set: tests give each client they start a scope of its own.
// Empty with `error` filled when none can be used.
QStringList InstanceFolders(QString *error = nullptr);

// Creates `path` mode 0700 when missing and checks that it is a folder of this user that nobody
// else may enter.
bool EnsurePrivateFolder(const QString &path, QString *error = nullptr);

// The value of a Windows environment macro name (without the "%"): TEMP is UserTempFolder()
// without its trailing "/"; ALLUSERSPROFILE, LOCALAPPDATA, APPDATA and USERPROFILE take the
// variable of that name when set, else /var/lib/quorvane, $XDG_DATA_HOME (~/.local/share),
// $XDG_CONFIG_HOME (~/.config) and $HOME. Any other name is the environment variable itself.
// Empty when nothing is known: callers never put a separator behind an empty value.
QString EnvironmentMacroValue(const QString &name);

} // namespace UserFolders
