#pragma once

#include <QString>

// True for a host version before the one that brought the ribbon (12); missing parts count as 0.
bool IsOlderThanRibbonVersion(const QString &version);

// Loads the language texts of the user's language from the module's data folder; false when
// they cannot be loaded.
bool LoadAddinLanguageTexts();
