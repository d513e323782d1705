#pragma once

#include <QString>

struct sqlite3;

// SQLite's own LIKE ignores case only for ASCII letters, so "är" would not find "Ärger". This
// replaces it on a connection with one that compares Unicode case-folded characters.
namespace UnicodeLike {

void Register(sqlite3 *db);

// Escapes the LIKE wildcards and the escape character '\' itself, so the text matches literally.
QString EscapeForLike(const QString &text);

// Whether `text` matches the LIKE pattern, as the registered function answers.
bool Matches(const QString &pattern, const QString &text, char32_t escape = U'\\');

} // namespace UnicodeLike
