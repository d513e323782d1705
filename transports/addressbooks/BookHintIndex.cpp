/*
 * Keeps one book's completion data in memory: Load reads every row of the table once into
 * per-column UTF-8 buffers, builds each row's hint, then keeps only the columns Search scans plus
 * a folded first character per row. Search scans one of those columns, checks the first character
 * before running the full pattern match, and appends the prebuilt hints of matching rows in table
 * order. Load must run before Search, and Search's column must be kName, kFax, kPhone or
 * kOrganization, since the other columns are emptied.
 */
#include "transports/addressbooks/BookHintIndex.h"

#include "transports/addressbooks/AddressBooksCacheDB.h"
#include "transports/addressbooks/SqliteDatabase.h"

#include <sqlite3.h>

#include <cstring>

void TBookHintIndex::Load(TSqliteDatabase &db, const QString &quotedTable, const QString &businessColumn,
                          const QString &homeColumn)
{
    // Cleared first so that a reload, or a load that throws, keeps no rows of an earlier load.
    m_rows = 0;
    m_hints.clear();
    for (TColumn &column : m_columns)
        column = TColumn();
    const QByteArray sql = QStringLiteral("SELECT DISPLAYNAME_QNT, EMAILADRESS_QNT, FAXNUMBER_QNT, PHONE_QNT, "
                                          "ORGANIZATION_QNT, %1, %2 FROM %3")
                               .arg(businessColumn, homeColumn, quotedTable)
                               .toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db.Handle(), sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
        throw TSqliteError(sqlite3_errmsg(db.Handle()));
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int i = 0; i < kColumns; ++i) {
            TColumn &column = m_columns[size_t(i)];
            // The text form, as LIKE reads the value.
            const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
            // A NULL value still takes a start offset and gets an empty span, so there stays
            // exactly one offset per row.
            column.starts.push_back(column.bytes.size());
            column.isNull.push_back(value == nullptr);
            if (value)
                column.bytes.append(value, size_t(sqlite3_column_bytes(statement, i)));
        }
        ++m_rows;
    }
    const bool failed = rc != SQLITE_DONE;
    const QString error = failed ? QString::fromUtf8(sqlite3_errmsg(db.Handle())) : QString();
    sqlite3_finalize(statement);
    // The closing offset lets row r span starts[r] to starts[r+1]; rows "Al" and NULL give starts
    // 0, 2, 2.
    for (TColumn &column : m_columns)
        column.starts.push_back(column.bytes.size());
    if (failed) {
        // With no rows counted, Search and the hint loop read none of the partly filled columns.
        m_rows = 0;
        throw TSqliteError(error.toStdString());
    }
    // Every hint made now: the first letters typed find thousands of rows each.
    m_hints.reserve(size_t(m_rows));
    // Runs before the columns below are emptied, since makeHint reads all seven columns.
    for (qsizetype row = 0; row < m_rows; ++row)
        m_hints.push_back(makeHint(row));
    for (int shown : {1, 5, 6})
        m_columns[size_t(shown)] = TColumn(); // only in the hints from now on
    for (int searched : {kName, kFax, kPhone, kOrganization}) {
        TColumn &column = m_columns[size_t(searched)];
        column.first.resize(size_t(m_rows));
        for (qsizetype row = 0; row < m_rows; ++row)
            column.first[size_t(row)] =
                column.isNull[size_t(row)]
                    ? UnicodeLike::kNoChar
                    : UnicodeLike::FoldedFirst(column.bytes.data() + column.starts[size_t(row)],
                                               column.bytes.data() + column.starts[size_t(row) + 1]);
    }
}

void TBookHintIndex::Search(const UnicodeLike::TPattern &pattern, int column, THintEntries &hints) const
{
    const TColumn &searched = m_columns[size_t(column)];
    const char *bytes = searched.bytes.data();
    auto matches = [&](qsizetype row) {
        return UnicodeLike::MatchesUtf8(pattern, bytes + searched.starts[size_t(row)],
                                        bytes + searched.starts[size_t(row) + 1]);
    };
    std::vector<qsizetype> found;
    // A leading literal must equal the row's folded first character, so most rows are rejected by
    // one comparison before the full match; NULL rows hold kNoChar there.
    if (!pattern.empty() && pattern.front().kind == UnicodeLike::TToken::Literal) {
        const char32_t first = pattern.front().ch;
        for (qsizetype row = 0; row < m_rows; ++row)
            if (searched.first[size_t(row)] == first && matches(row))
                found.push_back(row);
    } else {
        // LIKE gives NULL, not a match, for a row without a value.
        for (qsizetype row = 0; row < m_rows; ++row)
            if (!searched.isNull[size_t(row)] && matches(row))
                found.push_back(row);
    }
    hints.reserve(hints.size() + qsizetype(found.size()));
    for (qsizetype row : found)
        hints << m_hints[size_t(row)];
}

QString TBookHintIndex::text(int column, qsizetype row) const
{
    const TColumn &c = m_columns[size_t(column)];
    // A NULL value answers a null QString.
    if (c.isNull[size_t(row)])
        return QString();
    const size_t start = c.starts[size_t(row)];
    return QString::fromUtf8(c.bytes.data() + start, qsizetype(c.starts[size_t(row) + 1] - start));
}

QString TBookHintIndex::unescaped(int column, qsizetype row) const
{
    const TColumn &c = m_columns[size_t(column)];
    const size_t start = c.starts[size_t(row)];
    // Only values containing '@' go through Unescape; the rest are taken as stored.
    const bool escaped = std::memchr(c.bytes.data() + start, '@', c.starts[size_t(row) + 1] - start) != nullptr;
    return escaped ? TAddressBooksCacheDB::Unescape(text(column, row)) : text(column, row);
}

THintEntry TBookHintIndex::makeHint(qsizetype row) const
{
    THintEntry hint;
    hint.Name = unescaped(0, row);
    hint.Email = unescaped(1, row);
    hint.Fax = text(2, row);
    hint.Phone = text(3, row);
    hint.Organization = unescaped(4, row);
    hint.OfficeFax = text(5, row);
    hint.HomeFax = text(6, row);
    return hint;
}
