#pragma once

#include <QString>

// Desktop entry files of this user ("*.desktop" in the freedesktop.org format): where
// they live and how a program path goes into an Exec line.
namespace DesktopEntry {

// $XDG_CONFIG_HOME, else ~/.config.
QString ConfigHome();
// $XDG_DATA_HOME, else ~/.local/share.
QString DataHome();

// An absolute path without control characters: one an Exec line can hold.
bool IsStorablePath(const QString &programPath);

// The program as one quoted Exec argument: inside quotes ", `, $ and \ take a backslash, and the
// file format itself doubles every backslash; "%" starts a field code and is written "%%".
QString ExecArgument(const QString &programPath);

// Writes the entry atomically, making its folder; false when it cannot.
bool Write(const QString &file, const QString &text);

} // namespace DesktopEntry
