/*
 * Fakes a mail system's transport layer for address-book tests. Its connector is always connected,
 * its books and groups are maps keyed by name, and it records each book it is asked for.
 * GetAddressBookEntries either hands back a copy of the book's entries at once or, when loadThread
 * is set, starts a LoadThread that fills the entries after a short sleep. In the threaded case the
 * caller waits on that thread, takes the entries from it and deletes it. LoadThread::alive counts
 * threads made but not yet destroyed, so a test can check that each started thread was freed.
 */
#pragma once

#include "tests/client/common/ComposeFakes.h"
#include "transports/addressbooks/AddressBookEntries.h"
#include "transports/core/AddressBookLoadThread.h"

#include <QMap>
#include <QStringList>
#include <QThread>

#include <memory>

namespace qvtest {

// A mail system with address books in memory; records every book it is asked for. Exchange-like
// (entries answered at once) unless `loadThread` is set: then, as GroupWise does, the entries
// come from a thread of the provider's own that the caller waits for and frees.
class FakeAddressBookTransport : public TAbstractTransportLayer
{
public:
    class LoadThread : public QThread, public IAddressBookLoadThread
    {
    public:
        // Keeps copies of the entries and of the error the thread should end with; no list is
        // built until run.
        LoadThread(TAddressBookEntryList entries, TErrorObject error)
            : m_entries(std::move(entries)), m_error(std::move(error))
        {
        }
        bool IsThreadTerminated() const override { return isFinished(); }
        int Progress() const override { return isFinished() ? 100 : 0; }
        void RequestTermination() override {}
        TErrorObject Error() const override { return m_error; }
        // Hands the list to the caller and leaves null behind, so a second call, or a call after a
        // critical error, gives nullptr.
        TAddressBookEntries *TakeAddressBookEntries() override { return m_list.release(); }
        // GetAddressBookEntries raises this before making each thread and the destructor lowers
        // it; a value above zero after a test means a thread was never deleted.
        static inline int alive = 0;
        ~LoadThread() override
        {
            // Blocks until run returns, so deleting a thread that is still sleeping never destroys
            // a running QThread.
            wait();
            --alive;
        }

    protected:
        void run() override
        {
            // The delay keeps the thread unfinished for a while, so callers see Progress 0 and
            // IsThreadTerminated false before the entries exist.
            QThread::msleep(150);
            // A critical error leaves m_list empty, so TakeAddressBookEntries gives nullptr as a
            // failed load would.
            if (m_error.FErrorLevel != elCritical)
                m_list = std::make_unique<TAddressBookEntries>(m_entries);
        }

    private:
        TAddressBookEntryList m_entries;
        TErrorObject m_error;
        std::unique_ptr<TAddressBookEntries> m_list;
    };

    class OpenConnector : public TAbstractConnector
    {
    public:
        OpenConnector() { _connected = true; }
        bool GetSession(QVariant &, TErrorObject &) override { return true; }
        bool Connect(TErrorObject &) override { return _connected = true; }
        void Disconnect() override { _connected = false; }
    };

    FakeAddressBookTransport() { _connector = std::make_unique<OpenConnector>(); }
    // Runs in the derived destructor, while books, groups and the connector still exist.
    ~FakeAddressBookTransport() override { StopBackgroundWork(); }

    // Exchange's own field ids of the three numbers.
    static constexpr qint32 kFax = 3, kOfficeFax = 4, kHomeFax = 5;

    static TAddressBookEntryPtr Contact(const QString &name, const QString &fax = {}, const QString &officeFax = {},
                                        const QString &homeFax = {}, TAddressBookEntryType type = etUser)
    {
        auto entry = std::make_shared<TAddressBookEntry>();
        entry->SetEntryType(type);
        entry->SetContactName(name);
        // Every entry gets all three fax fields, empty strings included, under the ids that
        // GetLocalFieldNamesFromProvider reports.
        entry->SetFieldValue("Fax", fax, kFax);
        entry->SetFieldValue("Business fax", officeFax, kOfficeFax);
        entry->SetFieldValue("Home fax", homeFax, kHomeFax);
        return entry;
    }

    bool GetLocalFieldNamesFromProvider(const QString &, TAddressBookFieldNames &names, TErrorObject &) override
    {
        // Names the three fax ids plus three other fields, so field-name lookups see more than the
        // fax numbers.
        names = {{kFax, "Fax"},           {kOfficeFax, "Business fax"},
                 {kHomeFax, "Home fax"},  {0x3A06001E, "Given name"},
                 {0x3A11001E, "Surname"}, {42, "Department"}};
        return true;
    }
    void DestroyConnect() override {}
    TTypeOfConnection GetConnectionType() override { return connectionType; }
    bool SendMail(QString &, const TMailObject &, TErrorObject &) override { return true; }
    bool GetOwnerInfo(TOwnerInfo &owner, TErrorObject &, bool) override
    {
        owner.EmailAddress = "owner@example.test";
        return true;
    }
    bool GetAddressBookList(QStringList *&list, TErrorObject &) override
    {
        // The names come sorted because QMap keys are ordered; the caller owns the new list.
        list = new QStringList(books.keys());
        return true;
    }
    bool GetAddressBookEntries(const QString &book, TAddressBookEntries *&entries, QThread *&thread, TErrorObject &,
                               TLoadingAddressBookProgressEvent, TGetAddressBookEntriesType) override
    {
        // Recorded before either branch, so loaded lists every request, repeats included.
        loaded << book;
        if (loadThread) {
            ++LoadThread::alive;
            // An unknown book gives an empty list, because QMap::value returns a
            // default-constructed value.
            auto *started = new LoadThread(books.value(book), threadError);
            started->start();
            // Only thread is set in this branch; entries is left as the caller passed it.
            thread = started;
            return true;
        }
        entries = new TAddressBookEntries(books.value(book));
        return true;
    }
    using TAbstractTransportLayer::GetGroupMembers;
    bool GetGroupMembers(const QString &, const QString &groupName, TAddressBookEntries *&members,
                         TErrorObject &error) override
    {
        // A name missing from groups fails with a message, which lets tests cover unreadable
        // groups; a known name gives a new list that the caller owns.
        if (!groups.contains(groupName)) {
            error.SetErrorMessage("group not readable");
            return false;
        }
        members = new TAddressBookEntries(groups.value(groupName));
        return true;
    }

    QMap<QString, TAddressBookEntryList> books;
    QMap<QString, TAddressBookEntryList> groups;
    QStringList loaded;
    TTypeOfConnection connectionType = ExchangeConnection;
    bool loadThread = false;
    // What the load thread ends with.
    TErrorObject threadError;
};

} // namespace qvtest
