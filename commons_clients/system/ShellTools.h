#pragma once

#include <QString>

// Shell folders and shortcuts. Linux desktops have no COM registration, "Send to" menu or printer
// shortcuts: those calls report "not done".

// Registering a COM library: false when the file is missing, and false otherwise too, since no
// registration program exists here.
bool RegisterComServer(const QString &libraryFile, bool unregister);

// Kind 0 the desktop folder, 3 the applications menu folder (both ending with "/"); kind 1
// (quick launch), 2 ("Send to") and other kinds have no folder: empty.
QString GetShellFolderPath(int kind);

// A shortcut to a printer in a shell folder: never created here; false and an empty link path.
bool CreateShellLink(const QString &printerName, int folderKind, QString &linkPath);

// Removes the shortcut CreateShellLink would have made: none exists, so false.
bool DeleteShellLink(const QString &target, int folderKind);
