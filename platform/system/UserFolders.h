#pragma once

#include <QString>
#include <QStringList>

// The per-user folders of the program and the Windows folder macros mapped onto them.
namespace UserFolders {

// The per-session folder of the program (work folder, %TEMP%): $XDG_RUNTIME_DIR/quorvane/ when
// that is this user's private folder, else $TMPDIR + "/quorvane-<uid>/" (an existing folder that is
// not a real folder owned by this user, or that others may enter, is refused: the result is empty
// and `error` tells why). Under /tmp (no TMPDIR) a name someone else took is replaced by a fresh
// private folder, as CaptureFolder() does. Created mode 0700; ends with "/".
QString UserTempFolder(QString *error = nullptr);

// $XDG_CACHE_HOME/quorvane/ (~/.cache/quorvane/) and $XDG_DATA_HOME/quorvane/
// (~/.local/share/quorvane/): what the program keeps beyond a session. Made private as
// EnsurePrivateFolderWithParents() does; empty with `error` filled when refused.
QString UserCacheFolder(QString *error = nullptr);
QString UserDataFolder(QString *error = nullptr);

// "/tmp/quorvane-<uid>/" of earlier versions when it exists and is this user's private folder,
// else empty. Nothing is created.
QString EarlierTempFolder();

// `tmpBase` + "/quorvane-<uid>/" when it is (or can be made) this user's private folder; when
// someone else has that name, a fresh private folder `tmpBase` + "/quorvane-<uid>-XXXXXX" whose
// name is kept in `recordFolder` (a private folder of the user) and used again while it stays
// private. Ends with "/"; empty with `error` filled when neither can be used.
QString SessionTempFolderIn(const QString &tmpBase, const QString &recordFolder, QString *error = nullptr);

// The user's private folder where the client and the printer backend meet: the same for both
// whatever their TMPDIR or XDG_RUNTIME_DIR, since CUPS starts the backend without the user's
// environment. "/run/user/<uid>/quorvane/" where the user's runtime folder exists (nobody else can
// make it), else "/tmp/quorvane-<uid>/", or when someone else took that name the private folder
// made in its place, recorded in the account's ~/.local/share/quorvane/; $QUORVANE_CAPTURE_FOLDER when set (tests give
// each run its own). Created mode 0700; a folder that is not this user's private one is refused: the result is empty
// and `error` names it. Ends with "/".
QString CaptureFolder(QString *error = nullptr);

// Removes the folders under `tmpBase` that earlier sessions of this user left and nothing uses
// now: "quorvane-<uid>/" and the private folder recorded in `recordFolder` in its place (with its
// record). Only this user's private folders are removed, links are never followed and entries of
// another owner stay. A folder that is or holds one of `inUse`, or still holds a print job in its
// spool folder or an address-book cache of an earlier version, stays until a later start has
// taken them. Answers the folders removed.
QStringList RemoveUnusedTempFoldersIn(const QString &tmpBase, const QString &recordFolder,
                                      const QStringList &inUse = {});

// The same under /tmp once the user has a runtime folder of the login (the printer backend and
// every start of the user meet there then). Nothing goes while this process keeps its own session
// folder under /tmp or works in folders a test chose. For the holder of the single-instance lock.
QStringList RemoveUnusedTempFolders(const QStringList &inUse = {});

// Every capture folder of this user that already exists and is private, CaptureFolder() first:
// the backend uses /tmp/quorvane-<uid>/ (or the folder recorded in its place) while the user has no
// runtime folder and the runtime one once there is one, so jobs may wait in any. Nothing is
// created. Each ends with "/".
QStringList CaptureFolders();

// Folder for the program's local sockets and lock files: $XDG_RUNTIME_DIR/quorvane/ when that
// variable is set, else CaptureFolder() + "run/"; same mode and checks. Ends with "/".
QString RuntimeFolder(QString *error = nullptr);

// The folders where the program's single-instance lock lives, found by every start of this user
// whatever its environment says (XDG_RUNTIME_DIR, TMPDIR): "/run/user/<uid>/quorvane/" where the
// user's runtime folder exists, and "/tmp/quorvane-<uid>/" when it is this user's private folder
// (or the folder made in its place when someone else took that name); without the runtime folder
// the /tmp one is made, with it only one that a start made earlier is used.
// $QUORVANE_INSTANCE_SCOPE alone when set: tests give each client they start a scope of its own.
// Empty with `error` filled when none can be used.
QStringList InstanceFolders(QString *error = nullptr);

// Creates `path` mode 0700 when missing and checks that it is a folder of this user that nobody
// else may enter.
bool EnsurePrivateFolder(const QString &path, QString *error = nullptr);

// The same with the parents of `path` created as usual. An own folder that others may read but
// not write (as earlier versions made the program's data folder) is made private first.
bool EnsurePrivateFolderWithParents(const QString &path, QString *error = nullptr);

// Opens `path` as a folder this user may write into, without following a link at its place:
// created mode 0700 when missing (its parents as usual), a folder of this user that neither group
// nor others may write. The open descriptor (O_DIRECTORY, close-on-exec), or -1 with `error`
// naming the folder and why.
int OpenOwnFolder(const QString &path, QString *error = nullptr);

// The value of a Windows environment macro name (without the "%"): TEMP is UserTempFolder()
// without its trailing "/"; ALLUSERSPROFILE, LOCALAPPDATA, APPDATA and USERPROFILE take the
// variable of that name when set, else /var/lib/quorvane, $XDG_DATA_HOME (~/.local/share),
// $XDG_CONFIG_HOME (~/.config) and $HOME. Any other name is the environment variable itself.
// Empty when nothing is known: callers never put a separator behind an empty value.
QString EnvironmentMacroValue(const QString &name);

} // namespace UserFolders
