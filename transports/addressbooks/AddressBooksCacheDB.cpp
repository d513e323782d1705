/*
 * Keeps providers' address books in a per-user SQLite file. Each book has a table of seven fixed
 * columns followed by one text column per provider field. Each such column is named by the field's
 * row id in the fields table, which maps provider field ids and names to those row ids. Each
 * thread gets its own connection, opened lazily by connection() and dropped by
 * CloseThreadConnection. A refresh runs CreateAddressBookTable, then CheckAddressBookTableByList,
 * which deletes stale rows and names the entries to fetch, then FillTable. Reads rebuild entries
 * from column names, and hint searches use per-book indexes kept in memory until the file changes.
 */
#include "transports/addressbooks/AddressBooksCacheDB.h"

#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextHelpers.h"
#include "platform/system/UserFolders.h"
#include "transports/addressbooks/BookHintIndex.h"
#include "transports/addressbooks/SqliteDatabase.h"
#include "transports/addressbooks/UnicodeLike.h"

#include "platform/system/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtDebug>

#include <sqlite3.h>

namespace {

const QString kDisplayNameColumn = QStringLiteral("DISPLAYNAME_QNT");
const QString kEmailColumn = QStringLiteral("EMAILADRESS_QNT");
const QString kEntryTypeColumn = QStringLiteral("ENTRYTYPE_QNT");
const QString kFaxNumberColumn = QStringLiteral("FAXNUMBER_QNT");
const QString kPhoneColumn = QStringLiteral("PHONE_QNT");
const QString kRevisionColumn = QStringLiteral("REVISION_QNT");
const QString kOrganizationColumn = QStringLiteral("ORGANIZATION_QNT");
// The fixed columns come first and in the same order here, in kFixedColumnList and in the CREATE
// statement. fieldColumns and the readers find the field columns purely by their position after
// these seven.
constexpr int kFixedColumns = 7;
const QString kFixedColumnList = QStringLiteral(
    "DISPLAYNAME_QNT, EMAILADRESS_QNT, ENTRYTYPE_QNT, FAXNUMBER_QNT, PHONE_QNT, REVISION_QNT, ORGANIZATION_QNT");
const QString kUnrecognizedField = QStringLiteral("Unrecognized field");
// Books whose name is no plain identifier get this prefix and their name in hex; a plain name
// never starts with it.
const QString kHexTablePrefix = QStringLiteral("AB_x");
// A provider revision that is not a number counts as this value in CheckAddressBookTableByList. A
// cached revision of 12 is then fetched again, while one of 10000 is kept.
constexpr qint64 kNotNumericRevision = 9999;

// Ids given to GetLanguageText to name the failing step in error messages.
constexpr int kCreateText = 226;
constexpr int kFillText = 228;
constexpr int kReadText = 229;
constexpr int kDropText = 230;
constexpr int kDeleteRowsText = 247;

QString exceptionClass(const std::exception &e)
{
    return dynamic_cast<const TSqliteError *>(&e) ? QStringLiteral("TSqliteError") : QStringLiteral("std::exception");
}

// Gives, for example, "TSqliteError: <what> (<language text> TAddressBooksCacheDB.FillTable).";
// shortFailureText leaves out the language text.
QString failureText(const std::exception &e, int languageText, const QString &operation)
{
    return QStringLiteral("%1: %2 (%3 %4).")
        .arg(exceptionClass(e), QString::fromUtf8(e.what()), GetLanguageText(languageText), operation);
}

QString shortFailureText(const std::exception &e, const QString &operation)
{
    return QStringLiteral("%1: %2 (%3).").arg(exceptionClass(e), QString::fromUtf8(e.what()), operation);
}

QString quoted(const QString &name) { return TSqliteDatabase::QuoteIdentifier(name); }

// A provider revision as stored: 0 when it is not a number.
qint64 revisionNumber(const QString &revision)
{
    bool ok = false;
    // toLongLong rejects text with anything after the digits, so "12a" and an empty revision both
    // store 0, which CheckAddressBookTableByList always fetches again.
    const qint64 value = revision.toLongLong(&ok);
    return ok ? value : 0;
}

// A damaged cache would answer "malformed" to every later read and never be filled again: it is
// moved aside (kept for a look) and a new one is made, which the next load fills.
void moveCorruptCacheAside(const QString &path)
{
    // Only a file that exists and that TSqliteDatabase::IsCorrupt reports as damaged is touched.
    if (!QFile::exists(path) || !TSqliteDatabase::IsCorrupt(path))
        return;
    const QString aside = path + QStringLiteral(".corrupt");
    // An earlier aside copy and its -wal are removed first, since a rename onto an existing file
    // fails.
    QFile::remove(aside);
    QFile::remove(aside + QStringLiteral("-wal"));
    const bool moved = QFile::rename(path, aside);
    // The -wal moves with the file because it may hold committed pages; the -shm only indexes that
    // -wal and is dropped.
    QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    qWarning().noquote() << "Address-book cache" << path << "is damaged;"
                         << (moved ? QStringLiteral("moved aside to %1, a new one is made").arg(aside)
                                   : QStringLiteral("it could not be moved aside"));
}

} // namespace

namespace {

const QString kCacheFileName = QStringLiteral("AddressBooksCache.db3");

// Earlier versions kept the cache in the work folder under /tmp: it is moved over once, so that a
// new start finds the books it had (only from this user's own private folder).
void takeEarlierCache(const QString &path)
{
    // Nothing happens when there is no earlier folder, or when the old file is missing, is not a
    // regular file or is a symbolic link.
    const QString earlier = UserFolders::EarlierTempFolder();
    if (earlier.isEmpty())
        return;
    const QString old = earlier + QStringLiteral("Brimo/") + kCacheFileName;
    if (!QFileInfo(old).isFile() || QFileInfo(old).isSymLink())
        return;
    if (!QFile::rename(old, path)) {
        qWarning().noquote() << "Address-book cache" << old << "could not be moved to" << path;
        return;
    }
    // Once the main file has moved, its -wal follows it and the stale -shm is removed; if the main
    // rename fails, both stay where they were.
    QFile::rename(old + QStringLiteral("-wal"), path + QStringLiteral("-wal"));
    QFile::remove(old + QStringLiteral("-shm"));
    qInfo().noquote() << "Address-book cache moved from" << old << "to" << path;
}

} // namespace

// An empty path picks the user cache file. The first connection is opened here on the constructing
// thread, so an open failure is found once and stored in m_openError, which connection() then
// throws on every thread.
TAddressBooksCacheDB::TAddressBooksCacheDB(const QString &path) : m_path(path.isEmpty() ? PreparePathForCreate() : path)
{
    if (m_path.isEmpty()) {
        // Without a work folder of its own the cache stays closed rather than moving elsewhere.
        QString why;
        // Called again only for its explanation, which goes into the stored error.
        UserFolders::UserCacheFolder(&why);
        m_openError = QStringLiteral("The address-book cache has no folder. %1").arg(why).trimmed();
        qWarning().noquote() << m_openError;
        return;
    }
    moveCorruptCacheAside(m_path);
    try {
        connection();
    } catch (const std::exception &e) {
        m_openError = QString::fromUtf8(e.what());
        qWarning().noquote() << "Address-book cache" << m_path << "cannot be opened:" << m_openError;
        return;
    }
    // Failing to create or seed the fields table does not set m_openError, so the cache stays open
    // for reading.
    try {
        createFieldsTableIfNotExists();
    } catch (const std::exception &) {
        // A read-only or foreign file still serves what it holds.
    }
}

TAddressBooksCacheDB::~TAddressBooksCacheDB() = default;

QString TAddressBooksCacheDB::PreparePathForCreate()
{
    // A cache outlives the session: it goes with the user's other cached data, not into a
    // temporary folder whose name anyone could take first.
    const QString folder = UserFolders::UserCacheFolder();
    // No cache folder gives an empty path, which the constructor turns into a closed cache.
    if (folder.isEmpty())
        return QString();
    const QString path = folder + kCacheFileName;
    // The earlier cache is taken only while no file exists at the new path, so an existing cache
    // is never replaced.
    if (!QFileInfo::exists(path))
        takeEarlierCache(path);
    return path;
}

QString TAddressBooksCacheDB::TableNameForBook(const QString &addressBookName)
{
    // A name is used as it stands only when ToSafeIdentifier leaves it unchanged and it clashes
    // with neither the fields table, SQLite's own sqlite_ tables nor the hex prefix. Every other
    // name is hex-encoded: if ToSafeIdentifier changes "My Book", the table is AB_x6d7920626f6f6b,
    // from the UTF-8 of "my book".
    const QString plain = ToSafeIdentifier(addressBookName);
    const bool reserved = plain.compare(kFieldsTable, Qt::CaseInsensitive) == 0 ||
                          plain.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive) ||
                          plain.startsWith(kHexTablePrefix, Qt::CaseInsensitive);
    if (!plain.isEmpty() && plain == addressBookName && !reserved)
        return plain;
    // Book names count as equal ignoring case, as SQLite table names do.
    return kHexTablePrefix + QString::fromLatin1(addressBookName.toCaseFolded().toUtf8().toHex());
}

TSqliteDatabase &TAddressBooksCacheDB::connection()
{
    // The mutex guards only the map, and each connection is then used by its own thread. Each
    // database sits behind a unique_ptr, so the returned reference stays valid while other threads
    // add entries.
    std::lock_guard lock(m_mutex);
    auto &slot = m_connections[std::this_thread::get_id()];
    if (!slot) {
        // Once opening has failed in the constructor, no thread tries again; each gets the stored
        // error as a TSqliteError.
        if (!m_openError.isEmpty())
            throw TSqliteError(m_openError.toStdString());
        slot = std::make_unique<TSqliteDatabase>(m_path);
    }
    return *slot;
}

void TAddressBooksCacheDB::CloseThreadConnection()
{
    {
        // A later connection may reuse the address and counters of this one.
        std::lock_guard hintLock(m_hintMutex);
        m_hintBooks.clear();
        m_hintState = TDataState();
    }
    std::lock_guard lock(m_mutex);
    m_connections.erase(std::this_thread::get_id());
}

QString TAddressBooksCacheDB::Escape(const QString &value)
{
    // Double quotes in names, emails, organizations and field values are stored as @!@. Unescape
    // turns them back, and the hint search escapes its mask the same way.
    QString escaped = value;
    escaped.replace(u'"', QStringLiteral("@!@"));
    return escaped;
}

QString TAddressBooksCacheDB::Unescape(const QString &value)
{
    QString text = value;
    text.replace(QStringLiteral("@!@"), QStringLiteral("\""));
    return text;
}

// Creates the fields table and seeds row 1 as the "Unrecognized field" of provider 0, type 0,
// which fieldDefinitions uses for any column whose name is not a row id. The seed is inserted only
// when no such row exists, so reopening the cache adds nothing.
void TAddressBooksCacheDB::createFieldsTableIfNotExists()
{
    TSqliteDatabase &db = connection();
    db.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (ID INTEGER PRIMARY KEY, ProviderID INTEGER NOT NULL, "
                              "ProviderType INTEGER NOT NULL, Name TEXT)")
                   .arg(quoted(kFieldsTable)));
    auto exists = db.Prepare(QStringLiteral("SELECT 1 FROM %1 WHERE ProviderID = 0 AND ProviderType = 0 AND Name = ?")
                                 .arg(quoted(kFieldsTable)));
    exists.Bind(1, kUnrecognizedField);
    if (exists.Step())
        return;
    auto insert = db.Prepare(QStringLiteral("INSERT INTO %1(ID, ProviderID, ProviderType, Name) VALUES(1, 0, 0, ?)")
                                 .arg(quoted(kFieldsTable)));
    insert.Bind(1, kUnrecognizedField).Run();
}

bool TAddressBooksCacheDB::IsAddressBookTableExists(const QString &addressBookName)
{
    try {
        // Any error, a closed cache included, counts as no table.
        return connection().TableExists(TableNameForBook(addressBookName));
    } catch (const std::exception &) {
        return false;
    }
}

qint64 TAddressBooksCacheDB::GetAddressBookFieldID(const TAddressBookFieldName &field, int providerType)
{
    try {
        auto query = connection().Prepare(
            QStringLiteral("SELECT ID, Name FROM %1 WHERE ProviderID = ? AND ProviderType = ? ORDER BY ID")
                .arg(quoted(kFieldsTable)));
        query.Bind(1, qint64(field.ID)).Bind(2, qint64(providerType));
        const QString name = QString::fromUtf8(field.NameLocal);
        qint64 found = 0;
        // Rows come in ID order and a later match overwrites an earlier one. Of several rows with
        // the same provider id and name (compared ignoring case), the highest row id wins; 0 means
        // no match.
        while (query.Step())
            if (query.Text(1).compare(name, Qt::CaseInsensitive) == 0)
                found = query.Integer(0);
        return found;
    } catch (const std::exception &) {
        return 0;
    }
}

qint64 TAddressBooksCacheDB::GetAddressBookFieldIDByProviderID(qint32 providerFieldId, int providerType)
{
    try {
        auto query = connection().Prepare(
            QStringLiteral("SELECT ID FROM %1 WHERE ProviderID = ? AND ProviderType = ? ORDER BY ID LIMIT 1")
                .arg(quoted(kFieldsTable)));
        query.Bind(1, qint64(providerFieldId)).Bind(2, qint64(providerType));
        // Matches on the provider's id alone, ignoring the name, and takes the lowest row id; 0
        // when there is none.
        return query.Step() ? query.Integer(0) : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

TAddressBookFieldName TAddressBooksCacheDB::GetAddressBookField(qint64 rowId)
{
    TAddressBookFieldName field;
    try {
        auto query = connection().Prepare(
            QStringLiteral("SELECT ProviderID, Name FROM %1 WHERE ID = ?").arg(quoted(kFieldsTable)));
        query.Bind(1, rowId);
        if (query.Step()) {
            field.ID = qint32(query.Integer(0));
            field.NameLocal = query.Text(1).toUtf8();
        }
    } catch (const std::exception &) {
        // An unknown row id and a failed read both give a default-constructed field.
        field = TAddressBookFieldName();
    }
    return field;
}

qint64 TAddressBooksCacheDB::AddNewAddressBookField(const TAddressBookFieldName &field, int providerType,
                                                    TErrorObject &error)
{
    try {
        TSqliteDatabase &db = connection();
        auto insert = db.Prepare(
            QStringLiteral("INSERT INTO %1(ProviderID, ProviderType, Name) VALUES(?, ?, ?)").arg(quoted(kFieldsTable)));
        insert.Bind(1, qint64(field.ID))
            .Bind(2, qint64(providerType))
            .Bind(3, QString::fromUtf8(field.NameLocal))
            .Run();
        // The new row id names the field's column in book tables; on failure the answer is 0, with
        // a message in error.
        return db.LastInsertRowId();
    } catch (const std::exception &e) {
        error.SetErrorMessage(shortFailureText(e, QStringLiteral("AddNewAddressBookField.FillTable")));
        return 0;
    }
}

QStringList TAddressBooksCacheDB::fieldColumns(const QString &tableName)
{
    auto info = connection().Prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(tableName)));
    QStringList columns;
    int index = 0;
    while (info.Step())
        if (index++ >= kFixedColumns)
            columns << info.Text(1);
    return columns;
}

TAddressBookFieldNames TAddressBooksCacheDB::fieldDefinitions(const QStringList &columnNames)
{
    TAddressBookFieldNames definitions;
    for (const QString &column : columnNames) {
        bool ok = false;
        // Columns are named by row ids; one that is not a number maps to row 1, the unrecognized
        // field, so the result stays aligned one to one with the columns.
        qint64 rowId = column.toLongLong(&ok);
        if (!ok)
            rowId = 1;
        definitions << GetAddressBookField(rowId);
    }
    return definitions;
}

bool TAddressBooksCacheDB::CreateAddressBookTable(const QString &addressBookName,
                                                  const TAddressBookFieldNames &additionalFieldsNames, int providerType,
                                                  TErrorObject &error)
{
    try {
        // An existing table is kept as it is, whatever fields are passed; with no fields, no table
        // is made and the answer is false.
        if (IsAddressBookTableExists(addressBookName))
            return true;
        if (additionalFieldsNames.isEmpty())
            return false;
        QStringList columns;
        for (const TAddressBookFieldName &field : additionalFieldsNames) {
            // Unknown fields are registered first. For example, a field known as row 5 and a new
            // one given row 12 add the columns "5" TEXT and "12" TEXT. A field whose registration
            // failed (row 0), or one that maps to a row already listed, is skipped.
            qint64 rowId = GetAddressBookFieldID(field, providerType);
            if (rowId == 0)
                rowId = AddNewAddressBookField(field, providerType, error);
            const QString column = quoted(QString::number(rowId));
            if (rowId == 0 || columns.contains(column))
                continue;
            columns << column;
        }
        QString sql = QStringLiteral("CREATE TABLE %1 (DISPLAYNAME_QNT TEXT, EMAILADRESS_QNT TEXT, ENTRYTYPE_QNT TEXT, "
                                     "FAXNUMBER_QNT TEXT, PHONE_QNT TEXT, REVISION_QNT INTEGER, ORGANIZATION_QNT TEXT")
                          .arg(quoted(TableNameForBook(addressBookName)));
        for (const QString &column : columns)
            sql += QStringLiteral(", ") + column + QStringLiteral(" TEXT");
        sql += u')';
        // A failed CREATE reports its own operation name rather than the outer
        // CreateAddressBookTable text.
        try {
            connection().Execute(sql);
        } catch (const std::exception &e) {
            error.SetErrorMessage(shortFailureText(e, QStringLiteral("TAddressBooksCacheDB.CreateNewABTable")));
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        error.SetErrorMessage(
            failureText(e, kCreateText, QStringLiteral("TAddressBooksCacheDB.CreateAddressBookTable")));
        return false;
    }
}

bool TAddressBooksCacheDB::FillTable(const QString &addressBookName, const TAddressBookEntries &addressBookEntries,
                                     const TAddressBookFieldNames &additionalFieldNames, int providerType,
                                     TErrorObject &error)
{
    // An empty list writes nothing and counts as success.
    if (addressBookEntries.Count() == 0)
        return true;
    TSqliteDatabase *db = nullptr;
    try {
        db = &connection();
        const QString table = TableNameForBook(addressBookName);
        // Name the columns: the provider may list its fields in another order, or fewer, than
        // when the table was made.
        const QStringList existing = fieldColumns(table);
        QStringList columns;
        QList<qint32> providerIds;
        for (const TAddressBookFieldName &field : additionalFieldNames) {
            const QString column = QString::number(GetAddressBookFieldID(field, providerType));
            // A field gets a value only if it is registered and the table has its column; other
            // fields are dropped. providerIds stays parallel to columns, so parameter 8 + i
            // carries the value of field providerIds[i].
            if (column == u'0' || columns.contains(column) || !existing.contains(column))
                continue;
            columns << column;
            providerIds << field.ID;
        }
        QString sql = QStringLiteral("INSERT INTO %1 (%2").arg(quoted(table), kFixedColumnList);
        for (const QString &column : columns)
            sql += QStringLiteral(", ") + quoted(column);
        sql += QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?");
        for (int i = 0; i < columns.size(); ++i)
            sql += QStringLiteral(", ?");
        sql += u')';

        // All rows go in one transaction, so any failed insert rolls back the whole book. The
        // prepared insert is reset before each row is bound again.
        db->Begin();
        auto insert = db->Prepare(sql);
        for (const TAddressBookEntryPtr &entry : addressBookEntries.Entries()) {
            insert.Reset();
            // Name, email, organization and field values are escaped; fax and phone are stored as
            // given, and the revision as a number through revisionNumber.
            insert.Bind(1, Escape(entry->ContactName()))
                .Bind(2, Escape(entry->Email()))
                .Bind(3, QString::number(int(entry->EntryType())))
                .Bind(4, entry->FaxNumber())
                .Bind(5, entry->Phone())
                .Bind(6, revisionNumber(entry->Revision()))
                .Bind(7, Escape(entry->Organization()));
            for (int i = 0; i < providerIds.size(); ++i)
                insert.Bind(kFixedColumns + 1 + i, Escape(entry->GetFieldValue(providerIds[i], QString())));
            insert.Run();
        }
        db->Commit();
        return true;
    } catch (const std::exception &e) {
        if (db)
            db->Rollback();
        error.SetErrorMessage(failureText(e, kFillText, QStringLiteral("TAddressBooksCacheDB.FillTable")));
        return false;
    }
}

bool TAddressBooksCacheDB::GetAddressBookEntriesFromTable(const QString &addressBookName,
                                                          TAddressBookEntries *&addressBookEntries, TErrorObject &error)
{
    // The out pointer is cleared first; on success it gets a new list that the caller must delete.
    addressBookEntries = nullptr;
    try {
        if (!IsAddressBookTableExists(addressBookName))
            return false;
        auto query =
            connection().Prepare(QStringLiteral("SELECT * FROM %1").arg(quoted(TableNameForBook(addressBookName))));
        // A table without rows answers false, like a missing one.
        if (!query.Step())
            return false;
        QStringList names;
        for (int i = 0; i < query.ColumnCount(); ++i)
            names << query.ColumnName(i);
        // Column names are read once. The definitions for the columns after the fixed seven line
        // up with names by index, i - kFixedColumns.
        const TAddressBookFieldNames definitions = fieldDefinitions(names.mid(kFixedColumns));
        auto list = std::make_unique<TAddressBookEntries>();
        do {
            try {
                auto entry = std::make_shared<TAddressBookEntry>();
                for (int i = 0; i < names.size(); ++i) {
                    const QString value = query.Text(i);
                    const QString &column = names[i];
                    if (i >= kFixedColumns) {
                        const TAddressBookFieldName &field = definitions[i - kFixedColumns];
                        entry->SetFieldValue(QString::fromUtf8(field.NameLocal), Unescape(value), field.ID);
                    } else if (column.compare(kDisplayNameColumn, Qt::CaseInsensitive) == 0) {
                        entry->SetContactName(Unescape(value));
                    } else if (column.compare(kEmailColumn, Qt::CaseInsensitive) == 0) {
                        entry->SetEmail(Unescape(value));
                    } else if (column.compare(kEntryTypeColumn, Qt::CaseInsensitive) == 0) {
                        const int type = value.toInt();
                        // Type numbers other than company and group read back as a user.
                        entry->SetEntryType(type == etCompany ? etCompany : type == etGroup ? etGroup : etUser);
                    } else if (column.compare(kFaxNumberColumn, Qt::CaseInsensitive) == 0) {
                        entry->SetFaxNumber(value);
                    } else if (column.compare(kPhoneColumn, Qt::CaseInsensitive) == 0) {
                        entry->SetPhone(value);
                    } else if (column.compare(kRevisionColumn, Qt::CaseInsensitive) == 0) {
                        // A revision comes back as the text of the stored number, so a non-numeric
                        // provider revision reads back as "0".
                        entry->SetRevision(QString::number(query.Integer(i)));
                    } else if (column.compare(kOrganizationColumn, Qt::CaseInsensitive) == 0) {
                        entry->SetOrganization(Unescape(value));
                    }
                }
                list->Append(std::move(entry));
            } catch (const std::exception &e) {
                error.SetErrorMessage(
                    failureText(e, kReadText, QStringLiteral("TAddressBooksCacheDB.GetAddressBookEntriesFromTable")));
                error.SetErrorLevel(elError);
            }
        } while (query.Step());
        addressBookEntries = list.release();
        return true;
    } catch (const std::exception &e) {
        error.SetErrorMessage(
            failureText(e, kReadText, QStringLiteral("TAddressBooksCacheDB.GetAddressBookEntriesFromTable")));
        error.SetErrorLevel(elCritical);
        return false;
    }
}

bool TAddressBooksCacheDB::DeleteTable(const QString &tableName, TErrorObject error)
{
    try {
        // Takes a table name as stored, not a book name.
        connection().Execute(QStringLiteral("DROP TABLE %1").arg(quoted(tableName)));
        return true;
    } catch (const std::exception &e) {
        error.SetErrorMessage(failureText(e, kDropText, QStringLiteral("TAddressBooksCacheDB.DeleteTable")));
        return false;
    }
}

bool TAddressBooksCacheDB::DeleteAddressBook(const QString &addressBookName, TErrorObject &error)
{
    // A book without a table counts as deleted.
    if (!IsAddressBookTableExists(addressBookName))
        return true;
    return DeleteTable(TableNameForBook(addressBookName), error);
}

bool TAddressBooksCacheDB::GetListOfTables(QStringList &tableList)
{
    tableList.clear();
    try {
        // Lists the stored table names, the fields table and hex-encoded names included, not book
        // names.
        auto query =
            connection().Prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        while (query.Step())
            tableList << query.Text(0);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TAddressBooksCacheDB::CheckAddressBookTableByList(const QString &addressBookName, TAddressBookEntries &abEntries,
                                                       QStringList &displayNamesForUpdate, TErrorObject &error)
{
    // Consumes abEntries: each provider entry matched by a cached row is deleted from it, so
    // afterwards it holds only the entries the cache lacked.
    displayNamesForUpdate.clear();
    if (!IsAddressBookTableExists(addressBookName))
        return false;
    const QString table = TableNameForBook(addressBookName);
    QStringList storedNamesToDelete;
    QSet<QString> keptNames;
    try {
        auto query =
            connection().Prepare(QStringLiteral("SELECT DISPLAYNAME_QNT, REVISION_QNT FROM %1").arg(quoted(table)));
        while (query.Step()) {
            const QString stored = query.Text(0);
            const QString name = Unescape(stored);
            const int index = abEntries.FindByDisplayName(name);
            if (index < 0) {
                storedNamesToDelete << stored;
                continue;
            }
            const TAddressBookEntryPtr current = abEntries.Get(index);
            bool numeric = false;
            qint64 currentRevision = current->Revision().toLongLong(&numeric);
            if (!numeric)
                currentRevision = kNotNumericRevision;
            const qint64 cachedRevision = query.Integer(1);
            // A cached row is fetched again when its revision is 0 or lower than the provider's.
            // For example, the cache holds Ann at 3, Bob at 5 and Cy, and the provider lists Ann
            // at 4, Bob at 5 and Dee. Ann and Dee are returned for fetching, Ann's and Cy's rows
            // are deleted, and Bob's row is kept.
            if (cachedRevision == 0 || cachedRevision < currentRevision) {
                displayNamesForUpdate << current->ContactName();
                storedNamesToDelete << stored;
            } else {
                keptNames.insert(stored.toCaseFolded());
            }
            abEntries.Delete(index);
        }
    } catch (const std::exception &e) {
        error.SetErrorMessage(
            failureText(e, kReadText, QStringLiteral("TAddressBooksCacheDB.CheckAddressBookTableByList")));
        return false;
    }
    // Entries left over are new, or are duplicates of a name already matched; their names are
    // queued for deletion too, which removes any cached row with a duplicate's name.
    for (const TAddressBookEntryPtr &entry : abEntries.Entries()) {
        displayNamesForUpdate << entry->ContactName();
        storedNamesToDelete << Escape(entry->ContactName());
    }
    // Rows are deleted by name: a kept row that shares its name with a deleted one goes too, so
    // fetch it again rather than lose it.
    for (const QString &stored : std::as_const(storedNamesToDelete)) {
        const QString name = Unescape(stored);
        // For example, the cache holds two Ann rows and the provider lists one Ann at an unchanged
        // revision. The first row is kept; the second finds no entry left and queues Ann for
        // deletion, which removes both rows, so Ann is fetched again.
        if (keptNames.contains(stored.toCaseFolded()) && !displayNamesForUpdate.contains(name, Qt::CaseInsensitive))
            displayNamesForUpdate << name;
    }
    return deleteEmailsByList(table, storedNamesToDelete, error);
}

bool TAddressBooksCacheDB::deleteEmailsByList(const QString &tableName, const QStringList &storedNames,
                                              TErrorObject &error)
{
    TSqliteDatabase *db = nullptr;
    try {
        db = &connection();
        // A missing table answers false; an empty list answers true without starting a
        // transaction.
        if (!db->TableExists(tableName))
            return false;
        if (storedNames.isEmpty())
            return true;
        // One transaction for the whole list: one journal sync instead of one per row.
        db->Begin();
        auto remove = db->Prepare(
            QStringLiteral("DELETE FROM %1 WHERE DISPLAYNAME_QNT = ? COLLATE NOCASE").arg(quoted(tableName)));
        for (const QString &name : storedNames) {
            try {
                remove.Reset();
                remove.Bind(1, name).Run();
            } catch (const std::exception &e) {
                error.SetErrorMessage(
                    failureText(e, kDeleteRowsText, QStringLiteral("TAddressBooksCacheDB.DeleteEmailsByList")));
            }
        }
        db->Commit();
        return true;
    } catch (const std::exception &e) {
        if (db)
            db->Rollback();
        error.SetErrorMessage(
            failureText(e, kDeleteRowsText, QStringLiteral("TAddressBooksCacheDB.DeleteEmailsByList")));
        return false;
    }
}

bool TAddressBooksCacheDB::IsFieldsWereChanged(const QString &addressBookName,
                                               const TAddressBookFieldNames &additionalFieldNames, int providerType)
{
    // When no fields are listed, nothing counts as changed.
    if (additionalFieldNames.isEmpty())
        return false;
    QStringList columns;
    try {
        columns = fieldColumns(TableNameForBook(addressBookName));
    } catch (const std::exception &) {
        // A table whose columns cannot be read counts as changed. A missing table gives no
        // columns, so any listed field counts as changed; so does an unregistered field, whose row
        // id 0 is never a column.
        return true;
    }
    // Only a field without its column is a change; a column whose field the provider no longer
    // lists is not, so a GroupWise personal book keeps being updated in place.
    for (const TAddressBookFieldName &field : additionalFieldNames)
        if (!columns.contains(QString::number(GetAddressBookFieldID(field, providerType))))
            return true;
    return false;
}

TAddressBooksCacheDB::TDataState TAddressBooksCacheDB::dataState(TSqliteDatabase &db)
{
    TDataState state;
    // The connection's address is part of the state, so a state taken on another connection never
    // matches.
    state.connection = &db;
    auto pragma = [&](const char *name) {
        auto query = db.Prepare(QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
        return query.Step() ? query.Integer(0) : -1;
    };
    state.dataVersion = pragma("data_version");
    state.schemaVersion = pragma("schema_version");
    state.changes = sqlite3_total_changes64(db.Handle());
    return state;
}

void TAddressBooksCacheDB::SearchDataForHint(const QStringList &addressBookNames, const QString &mask,
                                             THintEntries &hints, qint32 homeFaxFieldId, qint32 businessFaxFieldId,
                                             int providerType, int searchKind)
{
    hints.clear();
    static const int searchColumns[] = {TBookHintIndex::kName, TBookHintIndex::kFax, TBookHintIndex::kPhone,
                                        TBookHintIndex::kOrganization};
    // Kinds 1 to 4 select the name, fax, phone or organization column; any other kind gives no
    // hints.
    if (searchKind < 1 || searchKind > 4)
        return;
    const int searchColumn = searchColumns[searchKind - 1];
    // Names and organizations are stored escaped, so the mask must be too.
    const bool escapedColumn = searchColumn == TBookHintIndex::kName || searchColumn == TBookHintIndex::kOrganization;
    const UnicodeLike::TPattern pattern =
        UnicodeLike::Compile(UnicodeLike::EscapeForLike(escapedColumn ? Escape(mask) : mask) + u'%');
    // The hint lock is held for the whole search, so searches and CloseThreadConnection take turns
    // on the shared indexes.
    std::lock_guard lock(m_hintMutex);
    TSqliteDatabase *db = nullptr;
    try {
        db = &connection();
        // The rows in memory serve as long as nothing has changed the file: another connection's
        // commit moves data_version, this connection's own writes the change count or the schema.
        const TDataState state = dataState(*db);
        if (state != m_hintState) {
            m_hintBooks.clear();
            m_hintState = state;
        }
    } catch (const std::exception &) {
        return;
    }
    // Fax fields are found by provider id alone; an unknown one gives row 0, and the index then
    // gets NULL for that column.
    const qint64 businessRow = GetAddressBookFieldIDByProviderID(businessFaxFieldId, providerType);
    const qint64 homeRow = GetAddressBookFieldIDByProviderID(homeFaxFieldId, providerType);
    for (const QString &book : addressBookNames) {
        try {
            const QString table = TableNameForBook(book);
            // The key holds both fax row ids and the table, for example "12/0/Contacts", so a
            // different fax pair builds a separate index.
            const QString key = QStringLiteral("%1/%2/%3").arg(businessRow).arg(homeRow).arg(table);
            auto found = m_hintBooks.find(key);
            if (found == m_hintBooks.end()) {
                std::unique_ptr<TBookHintIndex> index;
                if (IsAddressBookTableExists(book)) {
                    const QStringList columns = fieldColumns(table);
                    // A fax field is read only when the book's table has its column; otherwise the
                    // index gets the literal NULL for it.
                    const QString business = businessRow && columns.contains(QString::number(businessRow))
                                                 ? quoted(QString::number(businessRow))
                                                 : QStringLiteral("NULL");
                    const QString home = homeRow && columns.contains(QString::number(homeRow))
                                             ? quoted(QString::number(homeRow))
                                             : QStringLiteral("NULL");
                    index = std::make_unique<TBookHintIndex>();
                    index->Load(*db, quoted(table), business, home);
                }
                // A book without a table is stored as a null index, so it is not looked up again
                // until the data state changes.
                found = m_hintBooks.emplace(key, std::move(index)).first;
            }
            if (found->second)
                found->second->Search(pattern, searchColumn, hints);
        } catch (const std::exception &) {
            // A book that cannot be searched gives no hints.
        }
    }
}

bool TAddressBooksCacheDB::GetLocalFieldNamesFromTable(const QString &addressBookName,
                                                       TAddressBookFieldNames &localFieldNames, TErrorObject &error)
{
    localFieldNames.clear();
    try {
        if (!IsAddressBookTableExists(addressBookName))
            return false;
        auto query = connection().Prepare(
            QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(quoted(TableNameForBook(addressBookName))));
        // Column names come from a stepped query, so a table without rows answers false, as do a
        // missing table and a table without field columns.
        if (!query.Step())
            return false;
        QStringList names;
        for (int i = kFixedColumns; i < query.ColumnCount(); ++i)
            names << query.ColumnName(i);
        localFieldNames = fieldDefinitions(names);
        return !localFieldNames.isEmpty();
    } catch (const std::exception &e) {
        error.SetErrorMessage(
            failureText(e, kReadText, QStringLiteral("TAddressBooksCacheDB.GetLocalFieldNamesFromTable")));
        return false;
    }
}
