/*
 * Checks that the controller passes cache work on to the contacts storage only while its transport
 * connection is open. A storage factory installed in the fixture creates RecordingStorage objects,
 * which log every call into the shared StorageCalls. The transport is a BooksLayer wrapped in
 * TTransportLayerAdapter, and its connector opens on every Connect. The owner's selected books are
 * set under the address the layer reports, so a load has books to pass on.
 */
#include "client/core/FaxClientController.h"
#include "client/core/TransportLayerAdapter.h"
#include "commons_clients/settings/Settings.h"
#include "tests/client/common/FakeClientServices.h"
#include "tests/common/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// What the controller asked of the storage.
struct StorageCalls
{
    QStringList calls;
};

class RecordingStorage : public IContactsStorage
{
public:
    // Keeps a reference, so the StorageCalls it writes to must outlive it; the fixture's storage
    // member does.
    explicit RecordingStorage(StorageCalls &calls) : m_calls(calls) {}
    void SetConnectionType(TTypeOfConnection) override {}
    void SetAddressBooksList(const QStringList &books) override { m_calls.calls << "books " + books.join(','); }
    void StartLoadAddressBooksEntries(bool cacheEnabled, qint64 intervalMs) override
    {
        // The cache flag is written as 0 or 1, as the expected "start 0 900000" shows.
        m_calls.calls << QStringLiteral("start %1 %2").arg(cacheEnabled).arg(intervalMs);
    }
    void StopThreads() override {}
    bool TerminatedGetAddressBooksEntries() const override { return false; }
    bool GetLocalFieldNamesFromTable(const QString &, TAddressBookFieldNames &, TErrorObject &) override
    {
        return false;
    }
    bool GetAddressBookEntriesFromTable(const QString &, TAddressBookEntries *&, TErrorObject &) override
    {
        return false;
    }
    void ChangeCacheInterval(qint64 intervalMs) override
    {
        m_calls.calls << QStringLiteral("interval %1").arg(intervalMs);
    }

private:
    StorageCalls &m_calls;
};

class OpenConnector : public TAbstractConnector
{
public:
    bool GetSession(QVariant &, TErrorObject &) override { return true; }
    // Connect always succeeds and marks the connector open; Disconnect closes it, and that is how
    // DestroyConnect ends the connection in the tests.
    bool Connect(TErrorObject &) override { return _connected = true; }
    void Disconnect() override { _connected = false; }
};

class BooksLayer : public TAbstractTransportLayer
{
public:
    BooksLayer() { _connector = std::make_unique<OpenConnector>(); }
    // Background work is stopped before the connector and the other members are destroyed.
    ~BooksLayer() override { StopBackgroundWork(); }
    bool GetLocalFieldNamesFromProvider(const QString &, TAddressBookFieldNames &, TErrorObject &) override
    {
        return false;
    }
    void DestroyConnect() override { _connector->Disconnect(); }
    TTypeOfConnection GetConnectionType() override { return ExchangeConnection; }
    bool SendMail(QString &, const TMailObject &, TErrorObject &) override { return true; }
    bool GetOwnerInfo(TOwnerInfo &owner, TErrorObject &, bool) override
    {
        // The same address keys the selected books set in the fixture, so the controller finds
        // Personal;Team; for this owner.
        owner.EmailAddress = "owner@example.test";
        return true;
    }
    bool GetAddressBookList(QStringList *&list, TErrorObject &) override
    {
        list = new QStringList;
        return true;
    }
    bool GetAddressBookEntries(const QString &, TAddressBookEntries *&, QThread *&, TErrorObject &,
                               TLoadingAddressBookProgressEvent, TGetAddressBookEntriesType) override
    {
        return false;
    }
};

class LayerFactory : public TFakeTransportFactory
{
public:
    std::unique_ptr<IClientTransport> CreateTransportLayer(TErrorObject &) override
    {
        return std::make_unique<TTransportLayerAdapter>(std::make_unique<BooksLayer>());
    }
};

class CacheOperationsTest : public ::testing::Test
{
protected:
    CacheOperationsTest()
    {
        // Installed before the controller exists, so the storage it creates records here. The
        // destructor removes the factory again, since its lambda refers to this fixture.
        SetContactsStorageFactory([this] { return std::make_unique<RecordingStorage>(storage); });
        QDir().mkpath(sandbox.path("work"));
        controller = std::make_unique<TFaxClientController>(
            TestControllerServices(sandbox.path("work/"), factory, std::make_shared<TRecordingDialogs>()));
        // The trailing semicolon adds no empty book: the storage later receives Personal,Team.
        SetListOfSelectedAddressBooksValue("owner@example.test", "Personal;Team;");
    }
    ~CacheOperationsTest() override { SetContactsStorageFactory(nullptr); }

    qvtest::Sandbox sandbox;
    StorageCalls storage;
    std::shared_ptr<LayerFactory> factory = std::make_shared<LayerFactory>();
    std::unique_ptr<TFaxClientController> controller;
};

// No call reaches the storage before a transport exists, nor after its connection is closed. The
// calls made while the layer connected are cleared in between.
TEST_F(CacheOperationsTest, NothingHappensWithoutAnOpenConnection)
{
    controller->LoadDataForCache(true, 60000);
    controller->ChangeCacheInterval(60000);
    TErrorObject error;
    ASSERT_TRUE(controller->EnsureTransportLayer(error));
    storage.calls.clear();
    controller->TransportLayer()->DestroyConnect();
    controller->LoadDataForCache(true, 60000);
    controller->ChangeCacheInterval(60000);
    EXPECT_TRUE(storage.calls.isEmpty()) << storage.calls.join('|').toStdString();
}

TEST_F(CacheOperationsTest, WithAnOpenConnectionTheOwnersBooksAreLoadedAndTheIntervalPassedOn)
{
    TErrorObject error;
    ASSERT_TRUE(controller->EnsureTransportLayer(error));
    storage.calls.clear();
    controller->LoadDataForCache(false, 900000);
    controller->ChangeCacheInterval(60000);
    // A load sends the book list first and then starts loading with its flag and interval; the
    // interval change follows unchanged.
    EXPECT_EQ(storage.calls, QStringList({"books Personal,Team", "start 0 900000", "interval 60000"}));
}

} // namespace
