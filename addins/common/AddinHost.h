#pragma once

#include <QString>

#include <exception>

// True for a host version before the one that brought the ribbon (12); missing parts count as 0.
bool IsOlderThanRibbonVersion(const QString &version);

// What the user is told of a failure of the host: the connection's own failures in the user's
// language, the host's other messages as they are.
QString HostErrorText(const std::exception &error);

// Loads the language texts of the user's language from the module's data folder; false when
// they cannot be loaded.
bool LoadAddinLanguageTexts();
