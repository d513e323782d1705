#pragma once

#include <QString>

// The stored form of logins and passwords when no secret service keeps them: each character XOR
// a character of a fixed five-character key, written as at least two lower-case hex digits. This
// is no protection against someone who can read the file; it only keeps the text from being read
// at a glance. Every program that shares the settings uses this same key.
inline const QString &PasswordScrambleKey()
{
    static const QString key = QStringLiteral("Kq7Zp");
    return key;
}

// Scrambles (restore false) or restores (restore true) a text.
QString ScramblePassword(const QString &text, bool restore, const QString &key = PasswordScrambleKey());

// Whether the scrambled form of the text restores to the same text: no character above U+00FF.
bool IsScramblableText(const QString &text);
