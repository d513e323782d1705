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
