/*
 * Runs on its own thread and copies each listed address book from the provider into the cache
 * database. run walks the configured books plus any the provider lists, reads each book's field
 * names, decides between updating the cached table in place and rebuilding it, fetches entries
 * directly or through a provider load thread, and writes them. Progress goes out as
 * OnLoadAddressBook, and OnFullLoaded carries the shared error object once the loop ends, unless a
 * stop was asked for. The field names are shared with other threads behind _fieldNamesMutex.
 */
#include "transports/addressbooks/ThreadLoadAddressBooksEntries.h"

#include "commons_clients/system/EventServingWait.h"

#include "transports/addressbooks/AddressBookEntries.h"
#include "transports/addressbooks/AddressBookLoadWait.h"
#include "transports/addressbooks/AddressBooksCacheDB.h"
#include "transports/core/AddressBookLoadThread.h"

#include <memory>
#include <typeinfo>

TThreadLoadAddressBooksEntries::TThreadLoadAddressBooksEntries(
    IContactsStorage::TGetAddressBookEntries getAddressBookEntries,
    IContactsStorage::TGetAddressBookEntriesByList getAddressBookEntriesByList,
    IContactsStorage::TGetAddressBookType getAddressBookType,
    IContactsStorage::TGetLocalFieldNamesFromProvider getLocalFieldNames, const QStringList &addressBooksListFull)
    : _getAddressBookEntriesDelegate(std::move(getAddressBookEntries)),
      _getAddressBookEntriesByListDelegate(std::move(getAddressBookEntriesByList)),
      _GetAddressBookTypeDelegate(std::move(getAddressBookType)),
      _GetLocalFieldNamesFromProviderDelegate(std::move(getLocalFieldNames)),
      _addressBooksListFull(addressBooksListFull)
{
}

TThreadLoadAddressBooksEntries::~TThreadLoadAddressBooksEntries()
{
    // Asks run to stop and blocks until it returns, so the thread never outlives the object.
    Terminate();
    wait();
}

bool TThreadLoadAddressBooksEntries::StopRequestedHere()
{
    // True for a cancelled event-serving wait on any thread; otherwise only the loader's own
    // thread can report a stop, because qobject_cast gives null when the current thread is another
    // kind of QThread.
    if (EventServingWait::Cancelled())
        return true;
    const auto *loader = qobject_cast<const TThreadLoadAddressBooksEntries *>(QThread::currentThread());
    return loader && loader->IsTerminationRequested();
}

void TThreadLoadAddressBooksEntries::SetFieldNames(const TAddressBookFieldNames &fieldNames)
{
    QMutexLocker lock(&_fieldNamesMutex);
    _fieldNames = fieldNames;
}

TAddressBookFieldNames TThreadLoadAddressBooksEntries::FieldNames() const
{
    QMutexLocker lock(&_fieldNamesMutex);
    return _fieldNames;
}

void TThreadLoadAddressBooksEntries::appendProviderBooks()
{
    if (!_GetAddressBookListDelegate)
        return;
    QStringList *all = nullptr;
    TErrorObject error;
    const bool listed = _GetAddressBookListDelegate(all, error);
    // Ownership is taken before the checks, so the list is freed on failure too.
    const std::unique_ptr<QStringList> owned(all);
    if (!listed || !owned)
        return;
    // Provider books go after the configured ones, and a book already present in another case is
    // skipped, e.g. a configured "Contacts" hides a listed "contacts".
    for (const QString &book : std::as_const(*owned))
        if (!_addressBooksListFull.contains(book, Qt::CaseInsensitive))
            _addressBooksListFull << book;
}

void TThreadLoadAddressBooksEntries::run()
{
    TErrorObject error;
    TAddressBookEntries entries;
    try {
        appendProviderBooks();
        for (const QString &listed : std::as_const(_addressBooksListFull)) {
            // A stop breaks out of the loop; the cleanup after it still runs and OnFullLoaded is
            // then suppressed.
            if (stopRequested())
                break;
            const QString name = listed.trimmed();
            try {
                emit OnLoadAddressBook(name, 0);
                TAddressBookFieldNames fields;
                // A book whose field names cannot be read is skipped, but whatever the delegate
                // wrote into error stays.
                if (!_GetLocalFieldNamesFromProviderDelegate ||
                    !_GetLocalFieldNamesFromProviderDelegate(name, fields, error))
                    continue;
                for (TAddressBookFieldName &field : fields)
                    field.NameLocal = field.NameLocal.trimmed();
                SetFieldNames(fields);
                if (stopRequested())
                    break;

                // Only a GroupWise personal book whose fields stayed the same is updated in place;
                // every other book is read anew and replaces its old rows only once the read is whole.
                const bool exists = _cacheDB->IsAddressBookTableExists(name);
                // Traced: a new book gives exists false and replace false, so it is read fully; an
                // existing Exchange book gives replace true; an existing GroupWise personal book
                // with unchanged fields gives replace false and goes to updateChangedEntries.
                const bool replace =
                    exists && (_cacheDB->IsFieldsWereChanged(name, FieldNames(), _connectionType) ||
                               (_GetAddressBookTypeDelegate && _GetAddressBookTypeDelegate(name, error) == abtSystem) ||
                               _connectionType != GWConnection);
                if (stopRequested())
                    break;

                TAddressBookEntries *raw = nullptr;
                const bool loaded = exists && !replace ? updateChangedEntries(name, raw, error)
                                                       : getDataFromProvider(name, nullptr, rtFullLoad, raw, error);
                std::unique_ptr<TAddressBookEntries> list(raw);
                // A failed read is dropped when it gave no list or would replace rows, so the old
                // table survives; one that still gave a list for a new or updated book is written
                // as far as it got.
                if (!loaded && (!list || replace))
                    continue;
                if (stopRequested())
                    break;
                // Reached only after a whole read, since a failed replacing read was skipped
                // above.
                if (replace)
                    _cacheDB->DeleteAddressBook(name, error);
                entries.LoadList(list ? list->Entries() : TAddressBookEntryList());
                list.reset();
                if (stopRequested())
                    break;
                // The provider may have replaced the field names while it loaded.
                const TAddressBookFieldNames current = FieldNames();
                if (!current.isEmpty())
                    createAndFillAddressBookTable(name, entries, current, error);
                if (stopRequested())
                    break;
                emit OnLoadAddressBook(name, 100);
            } catch (const std::exception &e) {
                // An exception ends only this book: its type and message go into error and the
                // loop moves on.
                error.SetErrorMessage(QStringLiteral("%1: %2 (occurs in %3.%4).")
                                          .arg(QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what()),
                                               QStringLiteral("TThreadLoadAddressBooksEntries"),
                                               QStringLiteral("Execute")));
            }
        }
    } catch (...) {
        // Anything thrown outside a book, or not derived from std::exception, ends the whole loop.
        error.SetErrorMessage(QStringLiteral("unknown exception (occurs in TThreadLoadAddressBooksEntries.Execute)."));
    }
    entries.Clear();
    if (_cacheDB)
        _cacheDB->CloseThreadConnection();
    if (!stopRequested())
        emit OnFullLoaded(error);
}

bool TThreadLoadAddressBooksEntries::getDataFromProvider(const QString &name, const QStringList *requestedNames,
                                                         TGetAddressBookEntriesType type, TAddressBookEntries *&list,
                                                         TErrorObject &error)
{
    list = nullptr;
    emit OnLoadAddressBook(name, 0);
    if (stopRequested())
        return false;
    QThread *loadThread = nullptr;
    bool result = false;
    // A name list picks the by-list delegate; otherwise the whole book is read and its percentages
    // are forwarded. A missing delegate leaves result false and list null.
    if (requestedNames) {
        if (_getAddressBookEntriesByListDelegate)
            result = _getAddressBookEntriesByListDelegate(name, *requestedNames, list, loadThread, error, type);
    } else if (_getAddressBookEntriesDelegate) {
        result = _getAddressBookEntriesDelegate(
            name, list, loadThread, error,
            [this](const QString &book, quint8 percent) { emit OnLoadAddressBook(book, percent); }, type);
    }
    if (loadThread)
        result = takeFromLoadThread(name, loadThread, list, error) && result;
    return result;
}

bool TThreadLoadAddressBooksEntries::takeFromLoadThread(const QString &name, QThread *loadThread,
                                                        TAddressBookEntries *&list, TErrorObject &error)
{
    // A book whose load failed keeps what the cache holds.
    return AddressBookLoadWait::TakeResults(
        loadThread, list, error,
        [this, &name](IAddressBookLoadThread &provider) { emit OnLoadAddressBook(name, provider.Progress()); },
        [this] { return stopRequested(); });
}

bool TThreadLoadAddressBooksEntries::updateChangedEntries(const QString &name, TAddressBookEntries *&list,
                                                          TErrorObject &error)
{
    list = nullptr;
    TAddressBookEntries *raw = nullptr;
    // A failed cache-check read that gave no list leaves nothing to compare.
    const bool checked = getDataFromProvider(name, nullptr, rtCacheCheck, raw, error);
    std::unique_ptr<TAddressBookEntries> current(raw);
    if (!checked && !current)
        return false;
    TAddressBookEntries remaining(current ? current->Entries() : TAddressBookEntryList());
    QStringList namesForUpdate;
    // namesForUpdate is filled by the cache's comparison and becomes the list fetched next.
    if (!_cacheDB->CheckAddressBookTableByList(name, remaining, namesForUpdate, error))
        return false;
    // After a stop, true is returned with list still null; run then breaks at its next check.
    if (!stopRequested()) {
        const bool fetched = getDataFromProvider(name, &namesForUpdate, rtFullLoad, list, error);
        // A failed fetch that still gave a list counts as success, so the partial list is written.
        if (!fetched && !list)
            return false;
    }
    return true;
}

bool TThreadLoadAddressBooksEntries::createAndFillAddressBookTable(const QString &name,
                                                                   const TAddressBookEntries &entries,
                                                                   const TAddressBookFieldNames &fields,
                                                                   TErrorObject &error)
{
    try {
        // Filling runs only once the table was created; an exception from either becomes false
        // without touching error.
        return _cacheDB->CreateAddressBookTable(name, fields, _connectionType, error) &&
               _cacheDB->FillTable(name, entries, fields, _connectionType, error);
    } catch (const std::exception &) {
        return false;
    }
}
