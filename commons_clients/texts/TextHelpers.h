#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

// Small text utilities shared by the client and its add-ins.

// The trimmed parts of the trimmed text between any of the delimiter characters, in text order;
// the text is cut from the right, so a leading delimiter gives no empty first part.
QStringList SplitFromRight(const QString &delimiters, const QString &text);

// The texts before each ";" of a list whose every name is followed by ";" (";_;" gives "" and "_").
// A rest without its ";" becomes a last item, so no name is lost.
QStringList SplitSemicolonList(const QString &text);

// The delay text of a fax order, "yyyyMMdd;hh:mm" (or "yyyyMMdd" alone for midnight), into a
// local date-time with seconds 0. Returns 1, or -1 (and `value` untouched) for wrong lengths,
// non-numbers, an invalid date or an invalid time of day.
int ParseDateTimeText(const QString &text, QDateTime &value);

// The string a variant holds; empty when it is null or holds no string.
QString VariantToString(const QVariant &value);

// The text without ! " # $ % & ' ( ) * , . / : ; @ [ ] ^ |.
QString RemoveIdentifierChars(const QString &text);

// An 8-bit identifier: every character cut to its low 8 bits first, then the characters of
// RemoveIdentifierChars and all control characters dropped, trimmed, blanks turned into "_".
QString ToSafeIdentifier(const QString &text);

// Drops the second-to-last character when it is "," (lists written as "a, b, ").
QString RemoveTrailingComma(const QString &text);

// The trimmed text without "," and ";".
QString RemoveCommasAndSemicolons(const QString &text);

// 1 when version a is newer, -1 when b is, 0 when equal or when the two have different numbers of
// parts. Parts are compared as numbers (a part that is no number counts 0).
int CompareVersionStrings(const QString &a, const QString &b);

// The address-book cache interval code of the settings in milliseconds.
qint64 CacheIntervalToMs(int code);

// Key filters of the settings form's edit fields.
bool IsDigitChar(QChar c);
bool IsBackspaceOrDot(QChar c);
bool IsClipboardControlChar(QChar c);
bool IsInvalidNameChar(QChar c);

// A new GUID in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
QString CreateGuidString();
