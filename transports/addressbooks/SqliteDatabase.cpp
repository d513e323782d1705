/*
 * Wraps the SQLite C API in two owning classes: TSqliteDatabase holds one connection and
 * configures it on opening, and TSqliteStatement holds one prepared statement that borrows the
 * connection's raw handle without keeping it alive. Every failing call becomes a TSqliteError
 * built from SQLite's own message.
 */
#include "transports/addressbooks/SqliteDatabase.h"

#include "transports/addressbooks/UnicodeLike.h"

#include <sqlite3.h>

namespace {

constexpr int kBusyTimeoutMs = 5000;

// The handle is null when opening could not even allocate a connection, so fixed text replaces
// SQLite's message.
QString lastError(sqlite3 *db, const char *what)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                        QString::fromUtf8(db ? sqlite3_errmsg(db) : "no database"));
}

} // namespace

TSqliteDatabase::TSqliteDatabase(const QString &path)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // SQLITE_OPEN_NOMUTEX drops SQLite's per-connection locking, which holds only while each
    // connection stays on one thread.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The message is read before closing, since sqlite3_open_v2 usually returns a handle even
        // on failure and closing frees the text.
        const QString message = lastError(m_db, "open");
        sqlite3_close(m_db);
        m_db = nullptr;
        throw TSqliteError(message.toStdString());
    }
    // A locked file is retried for up to five seconds before SQLITE_BUSY is reported.
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
    // A failed setup step closes the half-configured connection before rethrowing, because the
    // destructor never runs for a constructor that throws.
    try {
        UnicodeLike::Register(m_db);
        // The loader writes while the GUI thread searches on its own connection.
        Execute(QStringLiteral("PRAGMA journal_mode=WAL"));
        // Name completion scans a whole book per keystroke: read it from memory.
        Execute(QStringLiteral("PRAGMA mmap_size=268435456"));
        Execute(QStringLiteral("PRAGMA cache_size=-32768"));
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

TSqliteDatabase::~TSqliteDatabase() { sqlite3_close_v2(m_db); }

void TSqliteDatabase::Execute(const QString &sql)
{
    char *message = nullptr;
    // sqlite3_exec allocates the error text; it is copied into a QString and freed before
    // throwing.
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        throw TSqliteError(text.toStdString());
    }
}

TSqliteStatement TSqliteDatabase::Prepare(const QString &sql) { return TSqliteStatement(m_db, sql); }

bool TSqliteDatabase::TableExists(const QString &tableName)
{
    // NOCASE makes the match ignore ASCII case only; the name is bound as a value, never spliced
    // into the SQL.
    TSqliteStatement query(m_db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? "
                                                "COLLATE NOCASE"));
    query.Bind(1, tableName);
    return query.Step();
}

qint64 TSqliteDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

void TSqliteDatabase::Rollback() noexcept
{
    // Rolls back only while a transaction is open, so cleanup can call it after a failed Begin or
    // a finished Commit; its own result is ignored.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool TSqliteDatabase::IsCorrupt(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_stmt *check = nullptr;
    // quick_check(1) stops at the first problem, so one row comes back, either "ok" or a
    // description of the damage; a file that is no database can already fail here or at the step
    // with SQLITE_NOTADB.
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
    bool intact = true;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW)
            intact = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(check, 0))) == "ok";
    }
    sqlite3_finalize(check);
    sqlite3_close(db);
    return !intact || rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

QString TSqliteDatabase::QuoteIdentifier(const QString &name)
{
    // Example: my"book becomes "my""book".
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

TSqliteStatement::TSqliteStatement(sqlite3 *db, const QString &sql) : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
        fail("prepare");
}

TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(m_stmt); }

TSqliteStatement::TSqliteStatement(TSqliteStatement &&other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt)
{
    // The moved-from object keeps a null statement, and finalizing null does nothing, so only the
    // new owner finalizes.
    other.m_stmt = nullptr;
}

void TSqliteStatement::fail(const char *what) const { throw TSqliteError(lastError(m_db, what).toStdString()); }

TSqliteStatement &TSqliteStatement::Bind(int index, const QString &value)
{
    const QByteArray text = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the UTF-8 buffer is a
    // local that dies on return.
    if (sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail("bind");
    return *this;
}

TSqliteStatement &TSqliteStatement::Bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail("bind");
    return *this;
}

TSqliteStatement &TSqliteStatement::BindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        fail("bind");
    return *this;
}

bool TSqliteStatement::Step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any other code, such as SQLITE_BUSY after the time-out or a constraint failure, throws; fail
    // never returns.
    fail("step");
}

void TSqliteStatement::Run()
{
    while (Step()) {
    }
}

void TSqliteStatement::Reset() { sqlite3_reset(m_stmt); }

void TSqliteStatement::ClearBindings() { sqlite3_clear_bindings(m_stmt); }

int TSqliteStatement::ColumnCount() const { return sqlite3_column_count(m_stmt); }

QString TSqliteStatement::ColumnName(int index) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, index)); }

QString TSqliteStatement::Text(int index) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    // The byte count keeps embedded NUL characters; an SQL NULL gives a null QString.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, index)) : QString();
}

qint64 TSqliteStatement::Integer(int index) const { return sqlite3_column_int64(m_stmt, index); }

bool TSqliteStatement::IsNull(int index) const { return sqlite3_column_type(m_stmt, index) == SQLITE_NULL; }
