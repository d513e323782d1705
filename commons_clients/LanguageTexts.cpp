#include "LanguageTexts.h"

// Placeholder until the language tables are loaded from files.
bool LoadLanguage(const QString &, const QString &) { return false; }
QString GetLanguageText(int) { return QString(); }
QStringList GetAvailableLanguages() { return {}; }
