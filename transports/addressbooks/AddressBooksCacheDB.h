#pragma once

#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/records/SharedTypes.h"
#include "transports/addressbooks/AddressBookEntries.h"

#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <thread>

class TBookHintIndex;
class TSqliteDatabase;

// The local copy of the address books: the file "AddressBooksCache.db3" with one table per book
// and a shared table that numbers the provider fields. The object is shared by the loader thread
// and the GUI thread; each thread gets its own connection.
class TAddressBooksCacheDB
{
public:
    static inline const QString kFieldsTable = QStringLiteral("AddressBookFields_QNT");

    // An empty path means the file in the work folder.
    explicit TAddressBooksCacheDB(const QString &path = QString());
    ~TAddressBooksCacheDB();
    TAddressBooksCacheDB(const TAddressBooksCacheDB &) = delete;
    TAddressBooksCacheDB &operator=(const TAddressBooksCacheDB &) = delete;

    static QString PreparePathForCreate();
    // The table of a book: the name itself when it is a plain identifier of its own, otherwise a
    // hex form, so that different books (ignoring case) never share a table.
    static QString TableNameForBook(const QString &addressBookName);

    QString Path() const { return m_path; }
    bool IsOpen() const { return m_openError.isEmpty(); }
    QString OpenError() const { return m_openError; }

    bool IsAddressBookTableExists(const QString &addressBookName);
    bool CreateAddressBookTable(const QString &addressBookName, const TAddressBookFieldNames &additionalFieldsNames,
                                int providerType, TErrorObject &error);
    // Writes the entries in one transaction; the entries are not changed.
    bool FillTable(const QString &addressBookName, const TAddressBookEntries &addressBookEntries,
                   const TAddressBookFieldNames &additionalFieldNames, int providerType, TErrorObject &error);
    // On success the caller owns the new list.
    bool GetAddressBookEntriesFromTable(const QString &addressBookName, TAddressBookEntries *&addressBookEntries,
                                        TErrorObject &error);
    // Takes its error record by value, as designed: a failure shows only in the result, never in
    // the caller's record.
    bool DeleteTable(const QString &tableName, TErrorObject error);
    bool DeleteAddressBook(const QString &addressBookName, TErrorObject &error);
    bool GetListOfTables(QStringList &tableList);
    // Deletes the rows of contacts that have gone or changed and answers the names to fetch again;
    // entries found in the table are taken out of abEntries.
    bool CheckAddressBookTableByList(const QString &addressBookName, TAddressBookEntries &abEntries,
                                     QStringList &displayNamesForUpdate, TErrorObject &error);
    bool IsFieldsWereChanged(const QString &addressBookName, const TAddressBookFieldNames &additionalFieldNames,
                             int providerType);
    void SearchDataForHint(const QStringList &addressBookNames, const QString &mask, THintEntries &hints,
                           qint32 homeFaxFieldId, qint32 businessFaxFieldId, int providerType, int searchKind);
    bool GetLocalFieldNamesFromTable(const QString &addressBookName, TAddressBookFieldNames &localFieldNames,
                                     TErrorObject &error);

    qint64 GetAddressBookFieldID(const TAddressBookFieldName &field, int providerType);
    qint64 GetAddressBookFieldIDByProviderID(qint32 providerFieldId, int providerType);
    TAddressBookFieldName GetAddressBookField(qint64 rowId);
    qint64 AddNewAddressBookField(const TAddressBookFieldName &field, int providerType, TErrorObject &error);

    // Closes the calling thread's connection; a worker calls it before it ends.
    void CloseThreadConnection();

    static QString Escape(const QString &value);
    static QString Unescape(const QString &value);

private:
    // What a connection has seen of the file: equal states mean the same rows and tables.
    struct TDataState
    {
        const TSqliteDatabase *connection = nullptr;
        qint64 dataVersion = -1, schemaVersion = -1, changes = -1;
        bool operator==(const TDataState &) const = default;
    };
    static TDataState dataState(TSqliteDatabase &db);

    TSqliteDatabase &connection();
    void createFieldsTableIfNotExists();
    QStringList fieldColumns(const QString &tableName);
    TAddressBookFieldNames fieldDefinitions(const QStringList &columnNames);
    bool deleteEmailsByList(const QString &tableName, const QStringList &storedNames, TErrorObject &error);

    QString m_path;
    QString m_openError;
    std::mutex m_mutex;
    std::map<std::thread::id, std::unique_ptr<TSqliteDatabase>> m_connections;
    // Name completion's rows per book and fax columns, valid while the file is in m_hintState.
    std::mutex m_hintMutex;
    TDataState m_hintState;
    std::map<QString, std::unique_ptr<TBookHintIndex>> m_hintBooks;
};
