#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "platform/groupwise/GroupWiseEnvironment.h"
#include "tests/common/TestSupport.h"
#include "transports/core/AbstractTransportLayer.h"
#include "transports/core/TransportLayerFactory.h"
#include "transports/core/TransportSettings.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// What the transport asked of its storage, in order.
struct StorageRecord
{
    // One entry per storage call, such as "type 1", "books", "start" or "stop", so both the calls
    // and their order can be checked.
    QStringList calls;
    QStringList books;
    // cacheEnabled and intervalMs hold the arguments of the most recent
    // StartLoadAddressBooksEntries.
    bool cacheEnabled = false;
    qint64 intervalMs = 0;
    // GetLocalFieldNamesFromTable answers with this list; left empty, it makes the cache table
    // look empty.
    TAddressBookFieldNames cachedFields;
};

// Writes into a StorageRecord that must outlive it; the storage factory builds one for each new
// layer, all over the fixture's record.
class RecordingStorage : public IContactsStorage
{
public:
    explicit RecordingStorage(StorageRecord &record) : m_record(record) {}
    void SetConnectionType(TTypeOfConnection type) override { m_record.calls << QString("type %1").arg(type); }
    void SetAddressBooksList(const QStringList &books) override
    {
        m_record.calls << "books";
        m_record.books = books;
    }
    void StartLoadAddressBooksEntries(bool cacheEnabled, qint64 intervalMs) override
    {
        m_record.calls << "start";
        m_record.cacheEnabled = cacheEnabled;
        m_record.intervalMs = intervalMs;
    }
    void StopThreads() override { m_record.calls << "stop"; }
    bool TerminatedGetAddressBooksEntries() const override { return false; }
    bool GetLocalFieldNamesFromTable(const QString &, TAddressBookFieldNames &names, TErrorObject &) override
    {
        names = m_record.cachedFields;
        return true;
    }
    // Reports no cached entries for any book.
    bool GetAddressBookEntriesFromTable(const QString &, TAddressBookEntries *&, TErrorObject &) override
    {
        return false;
    }

private:
    StorageRecord &m_record;
};

// Connects or fails according to its constructor flag, and records its disconnect and its
// destruction in the shared list so tests can see the teardown order.
class FakeConnector : public TAbstractConnector
{
public:
    FakeConnector(bool connects, QStringList &calls) : m_connects(connects), m_calls(calls) {}
    ~FakeConnector() override { m_calls << "connector freed"; }
    bool GetSession(QVariant &, TErrorObject &) override { return true; }
    bool Connect(TErrorObject &error) override
    {
        // The inherited _connected flag takes the outcome, so a failed connect leaves the
        // connection closed.
        _connected = m_connects;
        if (!m_connects)
            error.SetErrorMessage("connect failed");
        return m_connects;
    }
    void Disconnect() override
    {
        m_calls << "disconnect";
        _connected = false;
    }

private:
    bool m_connects;
    QStringList &m_calls;
};

// The smallest provider: only the abstract slots, each answering what the test asks.
class FakeTransport : public TAbstractTransportLayer
{
public:
    // connects decides the outcome of the connector's Connect, and ownerKnown decides the outcome
    // of GetOwnerInfo; the connector shares the same calls list.
    FakeTransport(TTypeOfConnection kind, QStringList &calls, bool connects = true, bool ownerKnown = true)
        : m_kind(kind), m_calls(calls), m_ownerKnown(ownerKnown)
    {
        _connector = std::make_unique<FakeConnector>(connects, calls);
    }
    // Background work stops first, then the connector disconnects and is freed, and only then is
    // "transport freed" recorded, which gives the exact sequence ChangeFreesTheCurrentLayerFirst
    // expects.
    ~FakeTransport() override
    {
        StopBackgroundWork();
        _connector->Disconnect();
        _connector.reset();
        m_calls << "transport freed";
    }
    // Always answers with one field, 7 "Provider", and records the trip so tests can count how
    // often the provider was asked.
    bool GetLocalFieldNamesFromProvider(const QString &, TAddressBookFieldNames &names, TErrorObject &) override
    {
        m_calls << "provider fields";
        names = {{7, "Provider"}};
        return true;
    }
    void DestroyConnect() override {}
    TTypeOfConnection GetConnectionType() override { return m_kind; }
    bool SendMail(QString &, const TMailObject &, TErrorObject &) override { return true; }
    // With an unknown owner this fails with "owner unknown", which CreateConnect is expected to
    // pass on in its error.
    bool GetOwnerInfo(TOwnerInfo &owner, TErrorObject &error, bool) override
    {
        if (!m_ownerKnown) {
            error.SetErrorMessage("owner unknown");
            return false;
        }
        owner.EmailAddress = "owner@example.test";
        return true;
    }
    // Allocates a new list that the caller must delete, as StorageDelegatesReachTheProvider does.
    bool GetAddressBookList(QStringList *&list, TErrorObject &) override
    {
        list = new QStringList{"Book"};
        return true;
    }
    bool GetAddressBookEntries(const QString &, TAddressBookEntries *&, QThread *&, TErrorObject &,
                               TLoadingAddressBookProgressEvent, TGetAddressBookEntriesType) override
    {
        m_calls << "entries";
        return true;
    }

private:
    TTypeOfConnection m_kind;
    QStringList &m_calls;
    bool m_ownerKnown;
};

// GroupWise as the test wants it: registered or not, running or not, or a registry that throws.
class FakeGroupWise : public TGroupWiseEnvironment
{
public:
    FakeGroupWise(bool installed, bool running, bool throws)
        : m_installed(installed), m_running(running), m_throws(throws)
    {
    }
    // The throwing case checks that a registry failure still yields an account type instead of an
    // exception.
    bool IsSessionClassRegistered() override
    {
        if (m_throws)
            throw std::runtime_error("registry unreadable");
        return m_installed;
    }
    // A running GrpWise.exe alone is enough to count as GroupWise in EffectiveAccountType.
    std::optional<QStringList> RunningProcessNames() override
    {
        return m_running ? QStringList{"bash", "GrpWise.exe"} : QStringList{"bash"};
    }

private:
    bool m_installed, m_running, m_throws;
};

class TransportLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadLanguage("English", qvtest::sourcePath("data/Languages")));
        SetContactsStorageFactory([this] { return std::make_unique<RecordingStorage>(storage); });
        for (TTypeOfConnection kind : {GWConnection, GMailConnection, ExchangeConnection})
            ITransportLayerFactory::RegisterCreator(kind, [this, kind] {
                // The creator captures this, so it must be unregistered before the fixture dies.
                return std::unique_ptr<TAbstractTransportLayer>(new FakeTransport(kind, calls));
            });
    }
    // Clearing the creators and the storage factory leaves nothing pointing at this fixture once
    // it is destroyed; SetCurrent(nullptr) drops any GroupWise environment a test installed.
    void TearDown() override
    {
        for (TTypeOfConnection kind : {GWConnection, GMailConnection, ExchangeConnection})
            ITransportLayerFactory::RegisterCreator(kind, nullptr);
        SetContactsStorageFactory(nullptr);
        TGroupWiseEnvironment::SetCurrent(nullptr);
    }

    qvtest::Sandbox sandbox;
    StorageRecord storage;
    QStringList calls;
};

} // namespace

TEST_F(TransportLayerTest, FactoryTable)
{
    // Each valid kind from 0 to 3 must give a layer of that kind whose connection is not yet open,
    // with no error.
    for (int kind : {0, 1, 2, 3}) {
        std::unique_ptr<TAbstractTransportLayer> layer;
        TErrorObject error;
        ASSERT_TRUE(ITransportLayerFactory::CreateTransportLayer(TTypeOfConnection(kind), layer, error)) << kind;
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->GetConnectionType(), kind);
        EXPECT_FALSE(layer->Connector()->IsConnectionOpen());
        EXPECT_EQ(error.FErrorLevel, elNoError);
    }
    // The layer starts filled so the test proves that an invalid kind also clears a layer already
    // held.
    for (int kind : {4, -1}) {
        std::unique_ptr<TAbstractTransportLayer> layer(new FakeTransport(GWConnection, calls));
        TErrorObject error;
        EXPECT_FALSE(ITransportLayerFactory::CreateTransportLayer(TTypeOfConnection(kind), layer, error));
        EXPECT_FALSE(layer);
        EXPECT_EQ(error.FErrorMessage, GetLanguageText(217));
        EXPECT_EQ(error.FErrorLevel, elCritical);
    }
}

TEST_F(TransportLayerTest, ChangeFreesTheCurrentLayerFirst)
{
    // The same pointer is moved in as the old layer and receives the new one. The old layer is
    // destroyed before the unknown kind fails, so the pointer ends up empty.
    std::unique_ptr<TAbstractTransportLayer> current(new FakeTransport(GWConnection, calls));
    TErrorObject error;
    EXPECT_FALSE(
        ITransportLayerFactory::ChangeTransportLayer(TTypeOfConnection(4), std::move(current), current, error));
    EXPECT_FALSE(current);
    EXPECT_EQ(error.FErrorMessage, GetLanguageText(217));
    // The storage stops before the connector goes.
    EXPECT_EQ(calls, QStringList({"disconnect", "connector freed", "transport freed"}));
    EXPECT_EQ(storage.calls.last(), "stop");

    // A null old layer with a valid kind creates the layer, connects it and starts the
    // address-book loading.
    TErrorObject connectError;
    EXPECT_TRUE(ITransportLayerFactory::ChangeTransportLayer(GMailConnection, nullptr, current, connectError));
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->Connector()->IsConnectionOpen());
    EXPECT_EQ(storage.calls.last(), "start");
}

TEST_F(TransportLayerTest, ChangeHandsOutALayerWhoseConnectionFailed)
{
    std::unique_ptr<TAbstractTransportLayer> current;
    TErrorObject error;
    // An empty SMTP host makes the connect fail, yet the layer is still handed out and keeps its
    // type.
    SetSMTPHost("");
    EXPECT_FALSE(ITransportLayerFactory::ChangeTransportLayer(SMTPConnection, nullptr, current, error));
    ASSERT_TRUE(current);
    EXPECT_EQ(current->GetConnectionType(), SMTPConnection);
}

// FakeTransport overrides none of these slots, so each call reaches the base version. The outputs
// start filled ("old", 5, true) so the test proves that the base resets them while refusing.
TEST_F(TransportLayerTest, BaseSlotsAnswerText308)
{
    FakeTransport layer(GWConnection, calls);
    const QString text308 = GetLanguageText(308);
    ASSERT_FALSE(text308.isEmpty());
    QString messageId = "old";
    QString faxNumber = "old";
    QVariant mail = 5;
    TMailObject mailObject;
    mailObject.Subject = "old";
    bool block = true;
    TAddressBookEntries *entries = nullptr;
    QThread *thread = nullptr;
    const struct
    {
        const char *name;
        std::function<bool(TErrorObject &)> call;
    } operations[] = {
        {"SaveMailInWorkFolder", [&](TErrorObject &e) { return layer.SaveMailInWorkFolder(messageId, {}, e); }},
        {"GetMessageById", [&](TErrorObject &e) { return layer.GetMessageById("id", "/tmp", mailObject, e, block); }},
        {"ConvertMailToMailObject",
         [&](TErrorObject &e) { return layer.ConvertMailToMailObject({}, "/tmp", mailObject, e); }},
        {"SaveAttachmentFromMail", [&](TErrorObject &e) { return layer.SaveAttachmentFromMail("id", "a", "b", e); }},
        {"DeleteAttachmentFromMail", [&](TErrorObject &e) { return layer.DeleteAttachmentFromMail("id", "a", e); }},
        {"GetMailById", [&](TErrorObject &e) { return layer.GetMailById("id", "", mail, e, block); }},
        {"GetAddressBookEntriesByList",
         [&](TErrorObject &e) { return layer.GetAddressBookEntriesByList("b", {"x"}, entries, thread, e, rtPicker); }},
        {"GetGroupMembers", [&](TErrorObject &e) { return layer.GetGroupMembers("b", "g", entries, e); }},
        {"FindFaxnumber", [&](TErrorObject &e) { return layer.FindFaxnumber("a@b.test", faxNumber, e); }},
    };
    // Every slot must fail at critical level with text 308.
    for (const auto &slot : operations) {
        TErrorObject error;
        EXPECT_FALSE(slot.call(error)) << slot.name;
        EXPECT_EQ(error.FErrorMessage, text308) << slot.name;
        EXPECT_EQ(error.FErrorLevel, elCritical) << slot.name;
    }
    EXPECT_TRUE(messageId.isEmpty());
    EXPECT_TRUE(faxNumber.isEmpty());
    EXPECT_FALSE(mail.isValid());
    EXPECT_TRUE(mailObject.Subject.isEmpty());
    EXPECT_FALSE(block);
    EXPECT_EQ(entries, nullptr);
    EXPECT_EQ(thread, nullptr);

    TErrorObject error;
    // A book the layer does not know counts as personal and raises no error.
    EXPECT_EQ(layer.GetAddressBookType("no such book", error), abtPersonal);
    EXPECT_EQ(error.FErrorLevel, elNoError);
}

TEST_F(TransportLayerTest, CreateConnectOutcomes)
{
    // A cache interval of 8 in the settings must reach the storage as 60000 ms, and
    // "Personal;Company;" splits into two books with the trailing empty entry dropped.
    SetCacheEnabled(true);
    SetCacheInterval(8);
    SetListOfSelectedAddressBooksValue("owner@example.test", "Personal;Company;");
    const struct
    {
        const char *name;
        bool connects, ownerKnown;
        bool result;
        bool loading;
        const char *message;
    } cases[] = {
        {"connect fails", false, true, false, false, "connect failed"},
        {"owner unknown", true, false, true, false, "owner unknown"},
        {"connected with owner", true, true, true, true, ""},
    };
    for (const auto &c : cases) {
        // One record serves every case, so it is reset before each layer is built.
        storage = {};
        FakeTransport layer(GMailConnection, calls, c.connects, c.ownerKnown);
        TErrorObject error;
        EXPECT_EQ(layer.CreateConnect(error), c.result) << c.name;
        EXPECT_EQ(storage.calls.contains("start"), c.loading) << c.name;
        EXPECT_EQ(error.FErrorMessage, QString(c.message)) << c.name;
        if (c.loading) {
            EXPECT_EQ(storage.books, QStringList({"Personal", "Company"}));
            EXPECT_TRUE(storage.cacheEnabled);
            EXPECT_EQ(storage.intervalMs, 60000);
        }
    }
}

// The storage's delegates lead back to the layer's provider methods: "entries" is recorded and the
// provider's one-book list comes back.
TEST_F(TransportLayerTest, StorageDelegatesReachTheProvider)
{
    FakeTransport layer(GMailConnection, calls);
    TErrorObject error;
    TAddressBookEntries *entries = nullptr;
    QThread *thread = nullptr;
    EXPECT_TRUE(
        layer.ContactsStorage()->GetAddressBookEntriesDelegate("Book", entries, thread, error, nullptr, rtFullLoad));
    QStringList *books = nullptr;
    EXPECT_TRUE(layer.ContactsStorage()->GetAddressBookListDelegate(books, error));
    ASSERT_TRUE(books);
    EXPECT_EQ(*books, QStringList{"Book"});
    delete books;
    EXPECT_TRUE(calls.contains("entries"));
}

// The first call finds the cache table empty and asks the provider once. A filled cache is then
// used without another trip, while a true last argument goes to the provider even though the cache
// is filled.
TEST_F(TransportLayerTest, FieldNamesFromCacheElseProvider)
{
    FakeTransport layer(GMailConnection, calls);
    TErrorObject error;
    TAddressBookFieldNames names;
    EXPECT_TRUE(layer.GetLocalFieldNames("Book", names, error, false));
    EXPECT_EQ(calls.count("provider fields"), 1) << "an empty cache table asks the provider";

    storage.cachedFields = {{1, "Cached"}};
    EXPECT_TRUE(layer.GetLocalFieldNames("Book", names, error, false));
    EXPECT_EQ(names.first().NameLocal, "Cached");
    EXPECT_EQ(calls.count("provider fields"), 1);
    EXPECT_TRUE(layer.GetLocalFieldNames("Book", names, error, true));
    EXPECT_EQ(names.first().NameLocal, "Provider");
}

// A stored 0 is decided by the environment: GroupWise when its session class is registered or its
// process runs, otherwise GMail, and also GMail when the registry throws. Any other stored value
// passes through unchanged, even 7.
TEST_F(TransportLayerTest, EffectiveAccountType)
{
    const struct
    {
        int stored;
        bool installed, running, throws;
        int effective;
    } cases[] = {
        {0, false, false, false, GMailConnection}, {0, false, true, false, GWConnection},
        {0, true, false, false, GWConnection},     {0, false, false, true, GMailConnection},
        {1, false, false, false, GMailConnection}, {2, false, false, false, ExchangeConnection},
        {3, false, false, false, SMTPConnection},  {7, false, false, false, 7},
    };
    for (const auto &c : cases) {
        SetAccountType(c.stored);
        // Each case installs its own environment; TearDown removes the last one.
        TGroupWiseEnvironment::SetCurrent(std::make_shared<FakeGroupWise>(c.installed, c.running, c.throws));
        EXPECT_EQ(int(TransportSettings::GetEffectiveAccountType()), c.effective)
            << c.stored << c.installed << c.running << c.throws;
    }
}

// An address with no list of its own takes the ListOfSelectedGmailBooks value. A value stored for
// the address, even an empty one, takes its place. An SMTP account gets no books at all.
TEST_F(TransportLayerTest, SelectedAddressBooks)
{
    SetAccountType(GMailConnection);
    EXPECT_EQ(TransportSettings::GetSelectedAddressBooks("new@example.test"), QStringList());

    SettingsWriteString("ListOfSelectedGmailBooks", "Friends;Work;", ssMain, true);
    EXPECT_EQ(TransportSettings::GetSelectedAddressBooks("other@example.test"), QStringList({"Friends", "Work"}));

    SetListOfSelectedAddressBooksValue("mine@example.test", "");
    EXPECT_EQ(TransportSettings::GetSelectedAddressBooks("mine@example.test"), QStringList());
    SetListOfSelectedAddressBooksValue("mine@example.test", "Only;");
    EXPECT_EQ(TransportSettings::GetSelectedAddressBooks("mine@example.test"), QStringList({"Only"}));

    SetAccountType(SMTPConnection);
    EXPECT_EQ(TransportSettings::GetSelectedAddressBooks("third@example.test"), QStringList());
}
