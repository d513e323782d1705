#pragma once

#include <QString>

// The client's entry in the desktop's autostart folder:
// $XDG_CONFIG_HOME/autostart/QuorvaneClient.desktop (XDG_CONFIG_HOME defaults to ~/.config).

// Path of the autostart entry with that base name.
QString AutostartFileName(const QString &entryName = QStringLiteral("QuorvaneClient"));

// Writes the entry that starts the program at login; false when the path is not an absolute file
// name that an entry can hold, or the file cannot be written.
bool RegisterAutostart(const QString &programPath);

// Removes the entries "QuorvaneClient" and "Brimo" (an earlier product's) when they exist.
void UnregisterAutostart();

// Whether the program runs from a build tree (no "bin" folder beside an installed data folder).
bool IsBuildTreeProgram(const QString &programPath);

// The start-up's autostart step for a setting that is on: an installed program (in a "bin" folder
// beside its data folder) writes its entry; a program run from a build tree writes nothing, so that
// trying a build never makes that build start at every login. True when the entry was written.
bool RegisterAutostartAtStart(const QString &programPath);

// The whole start-up step for the setting `on`: off removes the entries, on registers as above.
// Answers whether the program starts at login from now on, which is what the setting is to say: on
// for an installed program, for a build tree only where the user's entry is there.
bool ApplyAutostartAtStart(bool on, const QString &programPath);
