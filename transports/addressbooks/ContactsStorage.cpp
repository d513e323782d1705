#include "transports/addressbooks/ContactsStorage.h"

#include "commons_clients/system/EventServingWait.h"

#include "transports/addressbooks/ProviderUtils.h"
#include "transports/addressbooks/ThreadLoadAddressBooksEntries.h"
#include "transports/core/TransportsLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <limits>

namespace {

constexpr int kLoadEnded = 150;

} // namespace

TContactsStorage::TContactsStorage(const QString &cacheFile)
    : _cacheDB(std::make_shared<TAddressBooksCacheDB>(cacheFile))
{
    _refreshTimer.setSingleShot(true);
    QObject::connect(&_refreshTimer, &QTimer::timeout, this, [this] {
        // Caching of all books is on for every load the timer starts.
        if (!_threadsStopped)
            StartLoadAddressBooksEntries(true, _interval);
    });
}

TContactsStorage::~TContactsStorage()
{
    try {
        stopLoadingThread();
        _refreshTimer.stop();
        _cacheDB.reset();
    } catch (...) {
        // Nothing may escape a destructor.
    }
}

bool TContactsStorage::onOwnerThread() const { return QThread::currentThread() == thread(); }

void TContactsStorage::SetAddressBooksList(const QStringList &addressBooks)
{
    stopLoadingThread();
    _ready = false;
    QMutexLocker lock(&_criticalSection);
    _addressBooksListForNameCompletion = addressBooks;
}

void TContactsStorage::SetFieldNames(const TAddressBookFieldNames &fieldNames)
{
    TAddressBookFieldNames trimmed = fieldNames;
    for (TAddressBookFieldName &field : trimmed)
        field.NameLocal = field.NameLocal.trimmed();
    {
        QMutexLocker lock(&_fieldNamesMutex);
        _fieldNames = trimmed;
    }
    if (_threadLoadAddressBooksEntries)
        _threadLoadAddressBooksEntries->SetFieldNames(trimmed);
}

TAddressBookFieldNames TContactsStorage::FieldNames() const
{
    QMutexLocker lock(&_fieldNamesMutex);
    return _fieldNames;
}

void TContactsStorage::stopLoadingThread()
{
    if (!_threadLoadAddressBooksEntries)
        return;
    if (!_threadLoadAddressBooksEntries->isFinished()) {
        _threadLoadAddressBooksEntries->Terminate();
        _terminatedGetAddressBooksEntries = true;
        // The loader only posts, so waiting here cannot block it; the providers end their
        // running exchange once they see the stop.
        if (!_threadLoadAddressBooksEntries->wait(StopWaitMs)) {
            if (EventServingWait::Cancelled()) {
                qCWarning(lcTransports) << "The address-book loader did not stop within" << StopWaitMs
                                        << "ms; the program quits without it";
                leaveLoaderToItself();
                return;
            }
            qCWarning(lcTransports) << "The address-book loader did not stop within" << StopWaitMs
                                    << "ms; waiting for its provider to give up";
            // It uses the cache and the provider: neither may go while it runs.
            _threadLoadAddressBooksEntries->wait();
        }
    }
    // Freeing the loader drops the events it posted that have not arrived yet: they are stale.
    // Off the owner thread, which may be handing the loader one of them right now, the loader
    // is freed there instead.
    if (onOwnerThread()) {
        _threadLoadAddressBooksEntries.reset();
    } else {
        TThreadLoadAddressBooksEntries *loader = _threadLoadAddressBooksEntries.release();
        QCoreApplication::removePostedEvents(loader);
        loader->deleteLater();
    }
    _terminatedGetAddressBooksEntries = false;
}

void TContactsStorage::leaveLoaderToItself()
{
    // Nothing of this storage is reached from it any more: it holds the cache itself, reports to
    // nobody, and frees itself once its provider returns.
    TThreadLoadAddressBooksEntries *loader = _threadLoadAddressBooksEntries.release();
    QObject::disconnect(loader, nullptr, nullptr, nullptr);
    QCoreApplication::removePostedEvents(loader);
    QObject::connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    if (loader->isFinished())
        loader->deleteLater();
    _terminatedGetAddressBooksEntries = false;
}

void TContactsStorage::StopThreads()
{
    _threadsStopped = true;
    stopLoadingThread();
    if (onOwnerThread())
        _refreshTimer.stop();
}

void TContactsStorage::StartLoadAddressBooksEntries(bool cacheEnabled, qint64 intervalMs)
{
    if (!GetAddressBookEntriesDelegate)
        return;
    if (!onOwnerThread()) {
        QMetaObject::invokeMethod(
            this, [this, cacheEnabled, intervalMs] { StartLoadAddressBooksEntries(cacheEnabled, intervalMs); },
            Qt::QueuedConnection);
        return;
    }
    _threadsStopped = false;
    stopLoadingThread();
    _terminatedGetAddressBooksEntries = false;
    _ready = false;
    _interval = intervalMs;
    _cacheForAllEnabled = cacheEnabled;
    if (!cacheEnabled)
        deleteTablesOfUnselectedBooks();
    fillAddressBookListForCache();

    auto loader = std::make_unique<TThreadLoadAddressBooksEntries>(
        GetAddressBookEntriesDelegate, GetAddressBookEntriesByListDelegate, GetAddressBookTypeDelegate,
        GetLocalFieldNamesFromProviderDelegate, _addressBooksListForCache);
    loader->SetConnectionType(_connectionType);
    // The provider's book list is a network call (Gmail, Exchange): asked on the loader thread,
    // never on this one.
    if (_cacheForAllEnabled)
        loader->SetGetAddressBookListDelegate(GetAddressBookListDelegate);
    // Queued to the loader object, which lives on this thread: a stopped loader is freed together
    // with the events it posted, so only those of the running load arrive.
    connect(
        loader.get(), &TThreadLoadAddressBooksEntries::OnLoadAddressBook, loader.get(),
        [this](const QString &name, int progress) { AddressBookLoadedHandler(name, progress); }, Qt::QueuedConnection);
    connect(
        loader.get(), &TThreadLoadAddressBooksEntries::OnFullLoaded, loader.get(),
        [this](const TErrorObject &error) { FullLoadedHandler(error); }, Qt::QueuedConnection);
    loader->SetFieldNames(FieldNames());
    loader->SetCacheDB(_cacheDB);
    // The subscribers hear of the start first, and not at all when this load is stopped before
    // they would have.
    loader->AnnounceStart();
    _threadLoadAddressBooksEntries = std::move(loader);
    _threadLoadAddressBooksEntries->start();
}

void TContactsStorage::deleteTablesOfUnselectedBooks()
{
    QStringList keep{TAddressBooksCacheDB::kFieldsTable};
    {
        QMutexLocker lock(&_criticalSection);
        for (const QString &book : std::as_const(_addressBooksListForNameCompletion))
            keep << TAddressBooksCacheDB::TableNameForBook(book);
    }
    QStringList tables;
    _cacheDB->GetListOfTables(tables);
    for (const QString &table : std::as_const(tables)) {
        if (keep.contains(table, Qt::CaseInsensitive) ||
            table.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive))
            continue;
        _cacheDB->DeleteTable(table, TErrorObject());
    }
}

void TContactsStorage::fillAddressBookListForCache()
{
    QMutexLocker lock(&_criticalSection);
    _addressBooksListForCache = _addressBooksListForNameCompletion;
}

void TContactsStorage::AddressBookLoadedHandler(const QString &addressBookName, int progress)
{
    emit AddressBookLoading(addressBookName, progress);
}

void TContactsStorage::FullLoadedHandler(const TErrorObject &error)
{
    const bool failed = !error.FErrorMessage.isEmpty();
    _failedLoads = failed ? _failedLoads + 1 : 0;
    _ready = true;
    emit AddressBookLoading(QString(), kLoadEnded);
    if (_cacheForAllEnabled)
        startRefreshThread(_interval);
    if (!failed)
        return;
    const int nextTry = _refreshTimer.isActive() ? _refreshTimer.interval() : -1;
    if (nextTry >= 0)
        qCWarning(lcTransports).noquote()
            << QStringLiteral("Address books not loaded (%1 failed load(s) in a row): %2; next try in %3 s, at %4")
                   .arg(_failedLoads)
                   .arg(error.FErrorMessage)
                   .arg(nextTry / 1000)
                   .arg(QDateTime::currentDateTime().addMSecs(nextTry).toString(Qt::ISODate));
    else
        qCWarning(lcTransports).noquote() << "Address books not loaded:" << error.FErrorMessage;
    if (_failedLoads == 1)
        emit LoadFailed(error.FErrorMessage, nextTry);
}

int TContactsStorage::RetryDelay(int failedLoads, int refreshDelayMs)
{
    qint64 delay = FirstRetryMs;
    for (int i = 1; i < failedLoads && delay < LastRetryMs; ++i)
        delay *= 2;
    return int(qMax<qint64>(refreshDelayMs, qMin<qint64>(delay, LastRetryMs)));
}

int TContactsStorage::RefreshDelay(qint64 intervalMs, bool cacheEmpty)
{
    if (cacheEmpty || intervalMs < 0)
        return 1000;
    const qint64 ms = (intervalMs / 1000 + 1) * 1000;
    return int(qMin<qint64>(ms, std::numeric_limits<int>::max()));
}

void TContactsStorage::startRefreshThread(qint64 intervalMs)
{
    QStringList tables;
    _cacheDB->GetListOfTables(tables);
    tables.removeAll(TAddressBooksCacheDB::kFieldsTable);
    _refreshTimer.stop();
    const int delay = RefreshDelay(intervalMs, tables.isEmpty());
    // A failed read is not tried again at once, whatever the cache holds.
    _refreshTimer.start(_failedLoads > 0 ? RetryDelay(_failedLoads, delay) : delay);
}

void TContactsStorage::ChangeCacheInterval(qint64 intervalMs)
{
    if (!onOwnerThread()) {
        QMetaObject::invokeMethod(
            this, [this, intervalMs] { ChangeCacheInterval(intervalMs); }, Qt::QueuedConnection);
        return;
    }
    _interval = intervalMs;
    startRefreshThread(intervalMs);
}

bool TContactsStorage::GetLocalFieldNamesFromTable(const QString &addressBookName,
                                                   TAddressBookFieldNames &localFieldNames, TErrorObject &error)
{
    return _cacheDB->GetLocalFieldNamesFromTable(addressBookName, localFieldNames, error);
}

bool TContactsStorage::GetAddressBookEntriesFromTable(const QString &addressBookName,
                                                      TAddressBookEntries *&addressBookEntries, TErrorObject &error)
{
    return _cacheDB->GetAddressBookEntriesFromTable(addressBookName, addressBookEntries, error);
}

bool TContactsStorage::GetHintsByMask(const QString &mask, int searchKind, THintEntries &hits)
{
    hits.clear();
    if (mask.isEmpty())
        return false;
    QMutexLocker lock(&_criticalSection);
    _cacheDB->SearchDataForHint(_addressBooksListForNameCompletion, mask, hits,
                                TProviderUtils::GetHomeFaxField(_connectionType),
                                TProviderUtils::GetOfficeFaxField(_connectionType), _connectionType, searchKind);
    return !hits.isEmpty();
}
