/*
 * Runs one address-book load on its own QThread. run creates a GroupWise session, logs in, and
 * reads the book at its 1-based index from that account. It builds entries either for the whole
 * book or for each requested display name, then drops the account and session before setting the
 * terminated flag. Progress is an atomic percentage, the error is guarded by a mutex so the caller
 * may read it while the thread runs, and termination is a flag the loops check between entries.
 * The entry list is created by the load and handed out through TakeAddressBookEntries.
 */
#include "transports/groupwise/ThreadGetAddressBookEntries.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "platform/groupwise/GroupWiseEnvironment.h"
#include "transports/addressbooks/AddressBookEntries.h"
#include "transports/groupwise/GroupWiseEntryReader.h"
#include "transports/groupwise/GroupWiseErrors.h"
#include "transports/groupwise/GroupWiseTexts.h"

#include <cmath>

TThreadGetAddressBookEntries::TThreadGetAddressBookEntries(int addressBookIndex, const QString &addressBookName,
                                                           std::optional<QStringList> requestedDisplayNamesList,
                                                           TGetAddressBookEntriesType receivingType)
    : _addressBookIndex(addressBookIndex), _addressBookName(addressBookName), _receivingType(receivingType),
      _requestedDisplayNamesList(std::move(requestedDisplayNamesList))
{
}

TThreadGetAddressBookEntries::~TThreadGetAddressBookEntries()
{
    // Asks the loops to stop and blocks until run returns, so run never touches members after they
    // are destroyed.
    RequestTermination();
    wait();
}

TErrorObject TThreadGetAddressBookEntries::Error() const
{
    QMutexLocker locker(&m_errorLock);
    return _error;
}

void TThreadGetAddressBookEntries::setError(const TErrorObject &error)
{
    QMutexLocker locker(&m_errorLock);
    _error = error;
}

// Releases ownership: a second call, or a call before a load has created the list, returns null.
TAddressBookEntries *TThreadGetAddressBookEntries::TakeAddressBookEntries() { return _addressBookEntries.release(); }

// The sum is a running percentage, clamped because added fractions can drift past 100. The signal
// fires only when the rounded value changes. With 8 entries, 12.5 gives 12 and 37.5 gives 38.
void TThreadGetAddressBookEntries::setProgress(double sum)
{
    // Halves go to the even number (the default rounding mode).
    const int value = int(std::nearbyint(std::min(sum, 100.0)));
    if (_progress.exchange(value) != value)
        emit ProgressChanged(value);
}

void TThreadGetAddressBookEntries::run()
{
    _terminated = false;
    try {
        // Creating the session may take time, so termination is checked again before logging in.
        _session = TGroupWiseEnvironment::Current()->CreateSession();
        if (!terminationRequested()) {
            if (!_session) {
                TErrorObject error;
                error.SetErrorMessage(GetLanguageText(GroupWiseTexts::kNotAvailable));
                setError(error);
            } else if (!(_account = _session->Login())) {
                TErrorObject error;
                error.SetErrorMessage(GetLanguageText(GroupWiseTexts::kNotAvailable));
                setError(error);
            } else if (!terminationRequested()) {
                if (_requestedDisplayNamesList)
                    loadRequestedEntries();
                else
                    loadAllEntries();
            }
        }
    } catch (const std::exception &e) {
        TErrorObject error;
        GroupWiseErrors::Report(error, e, QStringLiteral("TThreadGetAddressBookEntries.Execute"));
        setError(error);
    }
    // The account and session are released on this thread before the terminated flag is set, so a
    // caller that sees the flag finds the GroupWise objects already gone.
    _account.reset();
    _session.reset();
    _terminated = true;
}

IGWAddressBookPtr TThreadGetAddressBookEntries::book() const
{
    const std::shared_ptr<IGWAddressBooks> books = _account->AddressBooks();
    return books ? books->Item(_addressBookIndex) : nullptr;
}

TAddressBookEntryPtr TThreadGetAddressBookEntries::createAddressBookEntry(const IGWAddressBookEntryPtr &entry)
{
    GroupWiseEntryReader::TOptions options;
    options.namedFields = true;
    options.allFields = _receivingType == rtPicker || _receivingType == rtFullLoad;
    options.nullLevel = elWarning;
    options.owner = QStringLiteral("TThreadGetAddressBookEntries");
    options.terminated = [this] { return terminationRequested(); };
    // The reader receives the error collected so far and may add to it. The error is copied out
    // and stored back under the lock for each entry, and the termination callback lets the reader
    // stop partway through an entry.
    TErrorObject error = Error();
    TAddressBookEntryPtr created = GroupWiseEntryReader::Create(entry, options, error);
    setError(error);
    return created;
}

void TThreadGetAddressBookEntries::loadAllEntries()
{
    _addressBookEntries = std::make_unique<TAddressBookEntries>();
    const IGWAddressBookPtr addressBook = book();
    const IGWAddressBookEntriesPtr entries = addressBook ? addressBook->AddressBookEntries() : nullptr;
    if (!entries || terminationRequested())
        return;
    const int count = entries->Count();
    double sum = 0;
    for (int i = 1; i <= count; ++i) {
        if (terminationRequested())
            return;
        if (const IGWAddressBookEntryPtr item = entries->Item(i))
            if (TAddressBookEntryPtr entry = createAddressBookEntry(item))
                _addressBookEntries->Append(std::move(entry));
        // Progress advances per index whether or not the entry could be read. With 4 entries the
        // steps are 25, 50, 75, 100; an empty book skips the loop and jumps straight to 100. A
        // requested stop returns without the final 100.
        sum += 100.0 / count;
        setProgress(sum);
    }
    setProgress(100);
}

void TThreadGetAddressBookEntries::loadRequestedEntries()
{
    _addressBookEntries = std::make_unique<TAddressBookEntries>();
    const QStringList &names = *_requestedDisplayNamesList;
    // An empty request leaves an empty list, and progress stays at 0.
    if (names.isEmpty())
        return;
    const IGWAddressBookPtr addressBook = book();
    const IGWAddressBookEntriesPtr entries = addressBook ? addressBook->AddressBookEntries() : nullptr;
    if (!entries)
        return;
    double sum = 0;
    for (const QString &name : names) {
        if (terminationRequested())
            return;
        // Every entry of exactly that name: several contacts may share one.
        QList<IGWAddressBookEntryPtr> taken;
        bool found = false;
        try {
            // The name filter may return near matches, so only hits whose display name equals the
            // requested name, ignoring case, are kept. A failing search counts as no hit.
            const IGWAddressBookEntriesPtr hits = entries->Find(TGWFilter::Name(name));
            const int count = hits ? hits->Count() : 0;
            found = count > 0;
            for (int i = 1; i <= count; ++i) {
                const IGWAddressBookEntryPtr hit = hits->Item(i);
                if (hit && hit->DisplayName().compare(name, Qt::CaseInsensitive) == 0)
                    taken << hit;
            }
        } catch (const std::exception &) {
            taken.clear();
            found = false;
        }
        for (const IGWAddressBookEntryPtr &hit : taken)
            if (TAddressBookEntryPtr entry = createAddressBookEntry(hit))
                _addressBookEntries->Append(std::move(entry));
        // Only names with hits advance progress; the final setProgress(100) catches up. With 4
        // names where the second has no hit, the steps are 25, 25, 50, 75, then 100.
        if (found)
            sum += 100.0 / names.size();
        setProgress(sum);
    }
    setProgress(100);
}
