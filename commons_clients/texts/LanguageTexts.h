#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// Texts of the user interface by number, from the language files "<name>.lgx" in the folder
// "Languages" beside the program. Each line is "name=value"; the name is the number padded with
// "0" to at least five digits. One current table per process, guarded by a recursive lock, so
// worker threads may look texts up while the user thread switches languages.

// Loads the language file as the current table. An empty name means "English"; a non-empty folder
// replaces the "Languages" folder beside the program. A missing file (or a name that would leave
// the folder) keeps the previous table and returns false. The current language is read again only
// when its file has changed.
bool LoadLanguage(const QString &languageName, const QString &folder = QString());

// The text of that number in the current table; a number the table lacks comes from the English
// file of the same folder, after which the current language is loaded again. Empty before any
// table was loaded and when English lacks the number too.
QString GetLanguageText(int number);

// Base names of the language files beside the program, sorted ignoring case.
QStringList GetAvailableLanguages();

// Releases the current table as the unit's finalisation does; lookups give empty texts until the
// next successful load.
void UnloadLanguage();

// Name of the current table's language; empty before any table was loaded.
QString GetCurrentLanguageName();

// The locale of the current language, for month and day names: the language whose English or own
// name is the language file's name ("Deutsch" gives German); the system's locale when none is.
QLocale GetLanguageLocale();

// Reads one text from the language file beside this module without touching the current table.
QString GetLanguageFileText(const QString &languageName, int number);

// The line name of a text number: decimal, padded with "0" to at least five characters.
QString LanguageTextName(int number);

// A language name is part of a file path: it must not be able to name another folder.
bool IsSafeLanguageName(const QString &languageName);

// The client's "Language" setting, read from the user's store without writing a default back;
// "English" when it is missing.
QString GetClientLanguage();

// The GroupWise client's interface language as a language-file name: "EN" English, "DE" Deutsch,
// "FR" France, "ES" Espanol; anything else, or nothing set, English.
QString GetGroupWiseInterfaceLanguage();

// A text in the GroupWise client's language, else in the client's language, else in English.
QString GetGWLanguageString(int number);
