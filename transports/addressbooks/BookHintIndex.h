#pragma once

#include "commons_clients/records/SharedTypes.h"
#include "transports/addressbooks/UnicodeLike.h"

#include <array>
#include <string>
#include <vector>

class TSqliteDatabase;

// What name completion reads from one book's table, held in memory in table order. Scanning it
// for a mask answers the same rows as the LIKE query over the table, without running the query
// for every keystroke.
class TBookHintIndex
{
public:
    // Hint columns: name, e-mail, fax, phone and organization, then office and home fax.
    static constexpr int kName = 0, kFax = 2, kPhone = 3, kOrganization = 4;

    // Reads every row of the table; an extra column given as "NULL" reads as no value.
    void Load(TSqliteDatabase &db, const QString &quotedTable, const QString &businessColumn,
              const QString &homeColumn);
    // Appends a hint for every row whose column matches the pattern, in table order.
    void Search(const UnicodeLike::TPattern &pattern, int column, THintEntries &hints) const;

    qsizetype Rows() const { return m_rows; }

private:
    static constexpr int kColumns = 7;

    // One column's values as stored (UTF-8), back to back.
    struct TColumn
    {
        std::string bytes;
        std::vector<size_t> starts; // one per row, then the end
        std::vector<bool> isNull;
        // Of searched columns: the folded first character of every row, UnicodeLike::kNoChar
        // without one. Most rows fail a mask on it.
        std::vector<char32_t> first;
    };

    THintEntry makeHint(qsizetype row) const;
    QString text(int column, qsizetype row) const;
    // A value stored escaped, turned back.
    QString unescaped(int column, qsizetype row) const;

    qsizetype m_rows = 0;
    std::array<TColumn, kColumns> m_columns;
    // The hint of every row: handing out shared copies is far cheaper than making the strings
    // anew for each keystroke.
    std::vector<THintEntry> m_hints;
};
