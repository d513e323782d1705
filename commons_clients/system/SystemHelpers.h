#pragma once

#include <QString>

// Questions about the system and small shell actions of the client and its add-ins. Whether the
// user administers the workstation is IsUserAdmin of UserRights.h.

// Always false: a 64-bit Linux process runs under no 32-bit emulation layer.
bool IsRunningUnderWow64();

// The installed Word version from the class key "Word.Application\CurVer" (the user's, then the
// machine's "Software\Classes"): "12" or "14"; empty for anything else.
QString GetWordVersion();

// The login name of the user, "Unknown" when it cannot be read.
QString GetCurrentUserName();

// "QuorvaneClientPipeServer" + the user name without blanks (the current user's when empty); the
// prefix alone for the name "Unknown".
QString GetPipeServerName(const QString &userName = QString());

// The four parts of a file's version. Linux programs carry no version block; the running program
// answers with its application version. False when there is none.
bool GetFileVersion(const QString &file, int &major, int &minor, int &release, int &build);

// The user guide in the program's data folder: doc/userguide_en for English (or no language),
// doc/userguide_de for any other, as .pdf or else as the shipped .html; empty when both are missing.
QString UserGuidePath(const QString &language);
// The shipped guide's file name, named when the guide is missing.
QString UserGuideFileName(const QString &language);
