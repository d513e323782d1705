/*
 * Replaces SQLite's LIKE on a connection with one that compares Unicode case-folded characters,
 * and offers the same matching to C++ callers. compile decodes a UTF-8 pattern with nextChar,
 * folds each literal with fold and turns it into tokens. matches then checks a text against those
 * tokens: it compares any literal prefix directly and hands the rest to the backtracking
 * matchTokens. likeFunction keeps the compiled pattern in SQLite's auxiliary data so that rows
 * sharing one pattern reuse it, and Compile, MatchesUtf8, FoldedFirst and Matches run the same
 * steps outside SQL.
 */
#include "transports/addressbooks/UnicodeLike.h"

#include "transports/addressbooks/SqliteDatabase.h"

#include <QChar>

#include <sqlite3.h>

#include <vector>

namespace UnicodeLike {

namespace {

char32_t fold(char32_t c)
{
    // ASCII folds A to Z only; most names are ASCII, and this spares a table lookup per character.
    if (c < 0x80)
        return c - U'A' < 26u ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// Decodes one UTF-8 character from [p, end); malformed bytes read as themselves.
char32_t nextChar(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t c = 0;
    // For example, C3 A4 gives (0x03 << 6) | 0x24 = 0xE4, 'ä'.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
    } else {
        return lead;
    }
    for (int i = 0; i < extra; ++i) {
        // A truncated or broken sequence yields U+FFFD and leaves p on the offending byte, so the
        // next call reads that byte afresh.
        if (p >= end || (*p & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (*p++ & 0x3F);
    }
    return c;
}

TPattern compile(const unsigned char *p, const unsigned char *end, char32_t escape, bool hasEscape)
{
    TPattern pattern;
    while (p < end) {
        char32_t c = nextChar(p, end);
        // An escape makes the next character a folded literal even when it is '%' or '_'; an
        // escape at the very end of the pattern is dropped.
        if (hasEscape && c == escape) {
            if (p < end)
                pattern.push_back({TToken::Literal, fold(nextChar(p, end))});
            continue;
        }
        if (c == U'%') {
            // A run of '%' becomes one AnyMany token, so 'ab%%' still has the
            // literal-prefix-plus-one-'%' shape that matches decides early.
            if (pattern.empty() || pattern.back().kind != TToken::AnyMany)
                pattern.push_back({TToken::AnyMany, 0});
        } else if (c == U'_') {
            pattern.push_back({TToken::AnyOne, 0});
        } else {
            pattern.push_back({TToken::Literal, fold(c)});
        }
    }
    return pattern;
}

bool matchTokens(const TPattern &pattern, size_t from, const std::vector<char32_t> &text)
{
    // Greedy wildcard matching that backtracks to the last '%'.
    size_t p = from, t = 0, starP = SIZE_MAX, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p].kind == TToken::AnyMany) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p].kind == TToken::AnyOne || pattern[p].ch == text[t])) {
            ++p;
            ++t;
        } else if (starP != SIZE_MAX) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p].kind == TToken::AnyMany)
        ++p;
    return p == pattern.size();
}

bool matches(const TPattern &pattern, const unsigned char *p, const unsigned char *end)
{
    // The usual name-completion pattern is a literal prefix and one trailing '%': most rows
    // differ in their first characters, so compare those before decoding the rest.
    size_t i = 0;
    while (i < pattern.size() && pattern[i].kind == TToken::Literal) {
        if (p >= end || fold(nextChar(p, end)) != pattern[i].ch)
            return false;
        ++i;
    }
    // A pattern of literals only needs the text to end right there, so 'ab' does not match 'abc'.
    if (i == pattern.size())
        return p == end;
    // 'ab%' is decided by the prefix alone, without decoding the rest of the text.
    if (i + 1 == pattern.size() && pattern[i].kind == TToken::AnyMany)
        return true;
    std::vector<char32_t> rest;
    while (p < end)
        rest.push_back(fold(nextChar(p, end)));
    return matchTokens(pattern, i, rest);
}

void destroyPattern(void *data) { delete static_cast<TPattern *>(data); }

void likeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // X LIKE Y ESCAPE Z calls like(Y, X, Z).
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;
    char32_t escape = 0;
    bool hasEscape = false;
    if (argc == 3) {
        const auto *e = sqlite3_value_text(argv[2]);
        const int n = sqlite3_value_bytes(argv[2]);
        const unsigned char *ep = e;
        const char32_t c = n > 0 ? nextChar(ep, e + n) : 0;
        // The escape text must decode to exactly one character; an empty text or leftover bytes
        // raise an SQL error.
        if (n == 0 || ep != e + n) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = c;
        hasEscape = true;
    }
    // SQLite keeps auxiliary data on argument 0 only while that argument stays the same, so a
    // changed pattern is compiled afresh.
    auto *pattern = static_cast<TPattern *>(sqlite3_get_auxdata(context, 0));
    if (!pattern) {
        const auto *text = sqlite3_value_text(argv[0]);
        const int n = sqlite3_value_bytes(argv[0]);
        pattern = new TPattern(compile(text, text + n, escape, hasEscape));
        sqlite3_set_auxdata(context, 0, pattern, destroyPattern);
        // SQLite may free the data at once; ask again for what it kept.
        pattern = static_cast<TPattern *>(sqlite3_get_auxdata(context, 0));
        if (!pattern) {
            const TPattern once = compile(text, text + n, escape, hasEscape);
            const auto *value = sqlite3_value_text(argv[1]);
            sqlite3_result_int(context, matches(once, value, value + sqlite3_value_bytes(argv[1])) ? 1 : 0);
            return;
        }
    }
    const auto *value = sqlite3_value_text(argv[1]);
    sqlite3_result_int(context, matches(*pattern, value, value + sqlite3_value_bytes(argv[1])) ? 1 : 0);
}

} // namespace

void Register(sqlite3 *db)
{
    // Both arities are replaced because LIKE without ESCAPE calls like with two arguments and LIKE
    // with ESCAPE calls it with three. A failure of either throws TSqliteError with the
    // connection's message.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr) != SQLITE_OK)
        throw TSqliteError(sqlite3_errmsg(db));
}

// Each backslash, '%' and '_' gets a backslash in front, so '50%_x' becomes '50\%\_x'. This pairs
// with the default escape of Compile and Matches; in SQL the backslash must be named with ESCAPE.
QString EscapeForLike(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

TPattern Compile(const QString &pattern, char32_t escape)
{
    const QByteArray p = pattern.toUtf8();
    const auto *pp = reinterpret_cast<const unsigned char *>(p.constData());
    return compile(pp, pp + p.size(), escape, escape != 0);
}

bool MatchesUtf8(const TPattern &pattern, const char *text, const char *end)
{
    return matches(pattern, reinterpret_cast<const unsigned char *>(text),
                   reinterpret_cast<const unsigned char *>(end));
}

char32_t FoldedFirst(const char *text, const char *end)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    // An empty text gives kNoChar, a value nextChar never decodes, so no literal first token
    // equals it.
    return text < end ? fold(nextChar(p, reinterpret_cast<const unsigned char *>(end))) : kNoChar;
}

bool Matches(const QString &pattern, const QString &text, char32_t escape)
{
    const QByteArray t = text.toUtf8();
    return MatchesUtf8(Compile(pattern, escape), t.constData(), t.constData() + t.size());
}

} // namespace UnicodeLike
