#pragma once

#include "commons_clients/records/ErrorObject.h"
#include "platform/groupwise/GroupWiseObjects.h"
#include "transports/addressbooks/AddressBookEntry.h"
#include "transports/core/AddressBookLoadThread.h"
#include "transports/core/TransportTypes.h"

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

// Reads the entries of one address book through a GroupWise session of its own, all of them or
// those of the requested display names. The caller polls IsThreadTerminated and Progress, then
// waits for the thread and takes Error and AddressBookEntries.
class TThreadGetAddressBookEntries : public QThread, public IAddressBookLoadThread
{
    Q_OBJECT
public:
    TThreadGetAddressBookEntries(int addressBookIndex, const QString &addressBookName,
                                 std::optional<QStringList> requestedDisplayNamesList,
                                 TGetAddressBookEntriesType receivingType);
    ~TThreadGetAddressBookEntries() override;

    int AddressBookIndex() const { return _addressBookIndex; }
    QString AddressBookName() const { return _addressBookName; }

    bool IsThreadTerminated() const override { return _terminated; }
    int Progress() const override { return _progress; }
    void RequestTermination() override { m_terminationRequested = true; }
    TErrorObject Error() const override;
    TAddressBookEntries *TakeAddressBookEntries() override;

signals:
    // Raised on this thread whenever Progress changes.
    void ProgressChanged(int progress);

protected:
    void run() override;

private:
    bool terminationRequested() const { return m_terminationRequested; }
    void setProgress(double sum);
    void setError(const TErrorObject &error);
    void loadAllEntries();
    void loadRequestedEntries();
    TAddressBookEntryPtr createAddressBookEntry(const IGWAddressBookEntryPtr &entry);
    IGWAddressBookPtr book() const;

    IGWAccountPtr _account;
    std::shared_ptr<IGWSession> _session;
    const int _addressBookIndex;
    const QString _addressBookName;
    const TGetAddressBookEntriesType _receivingType;
    const std::optional<QStringList> _requestedDisplayNamesList;
    std::unique_ptr<TAddressBookEntries> _addressBookEntries;
    mutable QMutex m_errorLock;
    TErrorObject _error;
    std::atomic<bool> _terminated{false};
    std::atomic<bool> m_terminationRequested{false};
    std::atomic<int> _progress{0};
};
