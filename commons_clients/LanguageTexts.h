#pragma once

#include <QString>
#include <QStringList>

// Texts of the user interface by number, from the language files (Languages/<name>.lgx).
bool LoadLanguage(const QString &languageName, const QString &folder = QString());
QString GetLanguageText(int number);
QStringList GetAvailableLanguages();
