#pragma once

#include <QString>

#include <vector>

struct sqlite3;

// SQLite's own LIKE ignores case only for ASCII letters, so "är" would not find "Ärger". This
// replaces it on a connection with one that compares Unicode case-folded characters.
namespace UnicodeLike {

void Register(sqlite3 *db);

// Escapes the LIKE wildcards and the escape character '\' itself, so the text matches literally.
QString EscapeForLike(const QString &text);

// Whether `text` matches the LIKE pattern, as the registered function answers.
bool Matches(const QString &pattern, const QString &text, char32_t escape = U'\\');

// A pattern token: a folded literal character, or one of the two wildcards.
struct TToken
{
    enum TKind { Literal, AnyOne, AnyMany } kind;
    char32_t ch;
};
using TPattern = std::vector<TToken>;

// The pattern compiled once for many texts, as the registered function compiles it.
TPattern Compile(const QString &pattern, char32_t escape = U'\\');
// Whether the UTF-8 text [text, end) matches, as the registered function answers for that value.
bool MatchesUtf8(const TPattern &pattern, const char *text, const char *end);
// The folded first character of the UTF-8 text, as a literal token of a pattern holds it; kNoChar
// for an empty text. A text matches a pattern that starts with a literal only if these agree.
constexpr char32_t kNoChar = 0xFFFFFFFF;
char32_t FoldedFirst(const char *text, const char *end);

} // namespace UnicodeLike
