#pragma once

#include <QStringList>

#include <optional>

// Names of the running processes, without paths, as the system's process list gives them: the
// kernel's command name and the file name of the first command-line word (which also names
// programs run through an emulator, such as "grpwise.exe"). nullopt when the list cannot be read.
std::optional<QStringList> RunningProcessNames();
