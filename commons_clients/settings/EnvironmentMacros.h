#pragma once

#include <QString>

// Folder settings may hold a single %VAR% macro; it is expanded when the setting is read.

// The trimmed text has at least 3 characters and starts and ends with "%".
bool IsEnvironmentMacro(const QString &text);

// The value of the variable the trimmed text names once one leading and one trailing "%" are
// dropped; empty when the variable is unknown or the text is empty.
QString ExpandEnvironmentMacro(const QString &text);

// ExpandEnvironmentMacro with a trailing "/"; empty (never a lone "/") when the macro expands to
// nothing.
QString ExpandPathMacro(const QString &text);
