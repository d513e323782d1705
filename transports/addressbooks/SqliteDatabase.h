#pragma once

#include <QString>

#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// A failed SQLite call, with the library's message.
class TSqliteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TSqliteStatement;

// One open SQLite connection: WAL journal, a busy time-out, and LIKE that ignores case for all
// of Unicode. A connection belongs to one thread.
class TSqliteDatabase
{
public:
    // Opens (and creates when new) the file; throws TSqliteError on failure.
    explicit TSqliteDatabase(const QString &path);
    ~TSqliteDatabase();
    TSqliteDatabase(const TSqliteDatabase &) = delete;
    TSqliteDatabase &operator=(const TSqliteDatabase &) = delete;

    // Runs statements without parameters.
    void Execute(const QString &sql);
    TSqliteStatement Prepare(const QString &sql);
    bool TableExists(const QString &tableName);
    qint64 LastInsertRowId() const;

    void Begin() { Execute(QStringLiteral("BEGIN IMMEDIATE")); }
    void Commit() { Execute(QStringLiteral("COMMIT")); }
    void Rollback() noexcept;

    sqlite3 *Handle() const { return m_db; }

    // Whether SQLite finds the existing file at `path` damaged (its structure checked page by
    // page) or no database at all. A missing file or one that cannot be opened is not.
    static bool IsCorrupt(const QString &path);

    // An SQL identifier in double quotes, inner quotes doubled.
    static QString QuoteIdentifier(const QString &name);

private:
    sqlite3 *m_db = nullptr;
};

// A prepared statement; values are bound by position from 1.
class TSqliteStatement
{
public:
    TSqliteStatement(sqlite3 *db, const QString &sql);
    ~TSqliteStatement();
    TSqliteStatement(TSqliteStatement &&other) noexcept;
    TSqliteStatement &operator=(TSqliteStatement &&) = delete;
    TSqliteStatement(const TSqliteStatement &) = delete;
    TSqliteStatement &operator=(const TSqliteStatement &) = delete;

    TSqliteStatement &Bind(int index, const QString &value);
    TSqliteStatement &Bind(int index, qint64 value);
    TSqliteStatement &BindNull(int index);
    // True while a row is available.
    bool Step();
    // Runs a statement that gives no rows.
    void Run();
    // Back to before the first row, keeping the bound values.
    void Reset();
    void ClearBindings();

    int ColumnCount() const;
    QString ColumnName(int index) const;
    QString Text(int index) const;
    qint64 Integer(int index) const;
    bool IsNull(int index) const;

private:
    [[noreturn]] void fail(const char *what) const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};
