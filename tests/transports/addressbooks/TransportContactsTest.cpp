/*
 * Checks that a transport's contacts storage loads the books its provider offers and answers hints
 * from its cache, and that an SMTP transport's storage stays idle. The fixture makes transports
 * create a TContactsStorage through the factory, and clears the factory after each test.
 * BookTransport answers every provider call from fixed data over a connector that always connects.
 * After CreateConnect, the test only has to process events until the storage is ready.
 */
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FolderHelpers.h"
#include "platform/system/UserFolders.h"
#include "tests/common/TestSupport.h"
#include "transports/addressbooks/ContactsStorage.h"
#include "transports/core/AbstractTransportLayer.h"
#include "transports/smtp/SMTPTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class OpenConnector : public TAbstractConnector
{
public:
    bool GetSession(QVariant &, TErrorObject &) override { return true; }
    bool Connect(TErrorObject &) override
    {
        _connected = true;
        return true;
    }
    void Disconnect() override { _connected = false; }
};

// A provider with one book of two contacts.
class BookTransport : public TAbstractTransportLayer
{
public:
    BookTransport()
    {
        _connector = std::make_unique<OpenConnector>();
        _contactsStorage->SetConnectionType(ExchangeConnection);
    }
    // Stops the transport's background work before the connector goes.
    ~BookTransport() override
    {
        StopBackgroundWork();
        _connector.reset();
    }
    bool GetLocalFieldNamesFromProvider(const QString &, TAddressBookFieldNames &names, TErrorObject &) override
    {
        names = {{4, "Business Fax"}};
        return true;
    }
    void DestroyConnect() override {}
    TTypeOfConnection GetConnectionType() override { return ExchangeConnection; }
    bool SendMail(QString &, const TMailObject &, TErrorObject &) override { return true; }
    bool GetOwnerInfo(TOwnerInfo &owner, TErrorObject &, bool) override
    {
        owner.EmailAddress = "owner@example.test";
        return true;
    }
    bool GetAddressBookList(QStringList *&list, TErrorObject &) override
    {
        // One book, matching the "Contacts;" selection the test stores.
        list = new QStringList{"Contacts"};
        return true;
    }
    bool GetAddressBookEntries(const QString &, TAddressBookEntries *&entries, QThread *&, TErrorObject &,
                               TLoadingAddressBookProgressEvent, TGetAddressBookEntriesType) override
    {
        entries = new TAddressBookEntries;
        // A non-ASCII first letter and an apostrophe, the two cases the hint searches probe.
        for (const QString &name : {QStringLiteral("Ärger Anna"), QStringLiteral("O'Brien")}) {
            auto entry = std::make_shared<TAddressBookEntry>();
            entry->SetContactName(name);
            entry->SetFaxNumber("+1 555");
            entries->Append(entry);
        }
        return true;
    }
};

class TransportContactsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every transport made during a test gets a TContactsStorage; TearDown resets the factory
        // to nullptr.
        SetContactsStorageFactory([] { return std::make_unique<TContactsStorage>(); });
    }
    void TearDown() override { SetContactsStorageFactory(nullptr); }

    qvtest::Sandbox m_sandbox;
};

TEST_F(TransportContactsTest, ATransportWithBooksCompletesNamesFromItsCache)
{
    SetCacheEnabled(false);
    // Selects "Contacts" for the address GetOwnerInfo returns.
    SetListOfSelectedAddressBooksValue("owner@example.test", "Contacts;");
    BookTransport transport;
    IContactsStorage *storage = transport.ContactsStorage();
    ASSERT_TRUE(dynamic_cast<TContactsStorage *>(storage));
    TErrorObject error;
    ASSERT_TRUE(transport.CreateConnect(error));
    QElapsedTimer timer;
    timer.start();
    // Delivers messages posted to this thread while waiting up to ten seconds for the load.
    while (!storage->IsReady() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(storage->IsReady());
    THintEntries hints;
    // "är" finds "Ärger Anna": case is folded for Ä, unlike the Ä-to-A case in the hint search
    // test.
    EXPECT_TRUE(storage->GetHintsByMask("är", IContactsStorage::hsName, hints));
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints[0].Name, "Ärger Anna");
    // The apostrophe in the mask is matched as text.
    EXPECT_TRUE(storage->GetHintsByMask("o'b", IContactsStorage::hsName, hints));
    EXPECT_TRUE(QFileInfo::exists(UserFolders::UserCacheFolder() + "AddressBooksCache.db3"));

    TAddressBookFieldNames names;
    // The field names come back from the cache as the provider gave them.
    EXPECT_TRUE(transport.GetLocalFieldNamesFromCache("Contacts", names, error));
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0].NameLocal, "Business Fax");
}

TEST_F(TransportContactsTest, SmtpTransportLoadsNothingAndFindsNothing)
{
    int events = 0;
    TSMTPTransport transport;
    IContactsStorage *storage = transport.ContactsStorage();
    ASSERT_TRUE(dynamic_cast<TContactsStorage *>(storage));
    // Counts any loading message; the storage as context ends the connection along with it.
    QObject::connect(storage, &IContactsStorage::AddressBookLoading, storage, [&events] { ++events; });
    // Delivers anything already posted before the checks.
    QCoreApplication::processEvents();
    THintEntries hints;
    EXPECT_FALSE(storage->GetHintsByMask("a", IContactsStorage::hsName, hints));
    EXPECT_FALSE(storage->IsReady());
    EXPECT_EQ(events, 0);
}

} // namespace
