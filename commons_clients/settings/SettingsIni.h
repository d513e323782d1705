#pragma once

#include "platform/settings/IniFile.h"

#include <memory>

// The settings file shared by all users of the workstation (server, printer and folder keys).
class TSettingsIni : public TIniFile
{
public:
    using TIniFile::TIniFile;
};

// "<%ALLUSERSPROFILE%>/Dravik/Quorvane Client/QuorvaneClientSettings.ini"; the folder is created
// when missing.
QString SettingsIniSharedPath();

// Whether the file could be written, found without changing it (other programs read and write
// it at the same time).
bool TestIniWritable(const QString &fileName);

// An administrator who can write the shared file works on it directly.
bool IsSettingsIniWritable();

// Opens the file this user works with and returns whether the INI is in use ([Main] IsUseIni).
// Users who cannot write the shared file work on a private copy of it in their temp folder, made
// again whenever the shared file or the copy changed since the last copy (so the copy always holds
// the shared text); when the shared file does not exist there is nothing to copy and the INI counts
// as not in use. `ini` is empty when no file could be opened.
bool OpenSettingsIni(std::unique_ptr<TSettingsIni> *ini);

bool GetIsUseIni();
// False when no file could be opened or written.
bool SetIsUseIni(bool value);
