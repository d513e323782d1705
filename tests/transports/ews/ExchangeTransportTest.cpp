/*
 * End-to-end tests of the EWS transport layer created through ITransportLayerFactory against the
 * fixture's peer. They cover settings checks, connecting, owner info, address book lists and
 * loads, sending faxes with and without attachments, bearer sign-in with a refresh token, the
 * system proxy, and freeing the layer while a request is running. SetUp points the settings at a
 * Basic sign-in that matches the peer's account, so each test changes only what it exercises.
 * Checks read the peer's request log and compare request bodies with golden files. Loops truncate
 * requests.jsonl between cases so counts start over.
 */
#include "tests/transports/ews/EwsPeerFixture.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tests/common/ScopedState.h"
#include "transports/addressbooks/AddressBookEntries.h"
#include "transports/core/MailSendOutcome.h"
#include "transports/core/TransportLayerFactory.h"
#include "transports/ews/EWSCommunicator.h"
#include "transports/ews/ExchangeEWSConnector.h"
#include "transports/ews/ExchangeEWSTransport.h"
#include "transports/oauth/OAuth.h"
#include "transports/oauth/OAuthRegistration.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTimer>
#include <QUrl>

namespace {

// The InternetMessageId of every test fax. Sent requests must carry it escaped inside angle
// brackets, and it is the id handed to EndGoing.
const QString kMessageId = "{6B1F0C2E-77AA-4E1B-9D3C-0A5E2F8B4C71}";

class ExchangeTransportTest : public EwsPeerFixture
{
protected:
    // Settings are written before any layer exists: not Office365, the same login and password
    // configureBasicAuth gives the peer, no refresh token, and this peer's URL and CA. Layers
    // created later in the test read them.
    void SetUp() override
    {
        EwsPeerFixture::SetUp();
        SetExchangeIsOffice365(false);
        SetExchangeLogin("fax@example.org");
        SetExchangePassword("secret");
        SetExchangeRefreshToken("");
        SetExchangeUrl(url());
        SetExchangeCaFile(caFile());
        configureBasicAuth();
    }

    // A failed creation is recorded by EXPECT_TRUE, but the layer, possibly null, is still
    // returned and the test goes on.
    static std::unique_ptr<TAbstractTransportLayer> create()
    {
        std::unique_ptr<TAbstractTransportLayer> layer;
        TErrorObject error;
        EXPECT_TRUE(ITransportLayerFactory::CreateTransportLayer(ExchangeConnection, layer, error));
        return layer;
    }

    // Empty lines are removed, so a trailing newline adds no entry. Each remaining line is
    // compared with one whole request body, so bodies must be single-line.
    static QStringList golden(const QString &name)
    {
        QStringList lines =
            QString::fromUtf8(qvtest::readFile(qvtest::sourcePath("tests/transports/ews/golden/" + name))).split('\n');
        lines.removeAll(QString());
        return lines;
    }

    QStringList bodies() const
    {
        QStringList out;
        for (const QJsonObject &request : requests())
            out << request.value("body").toString();
        return out;
    }

    // The subject and body hold markup characters, %s, %1 and quotes, so escaping and single-pass
    // substitution show up in the sent XML. The recipient has hyphens in both its local part and
    // its domain.
    static TMailObject fax()
    {
        TMailObject mail;
        mail.Subject = QString::fromUtf8("Offer <Q4> & «Terms»");
        mail.BodyText = "Rate: 100%s & 'more' %1";
        mail.Recipients = R"("Fax Server" <fax.0301234@fax-gw.example.org>)";
        mail.InternetMessageId = kMessageId;
        return mail;
    }

    // The outcome of one address book load: whether it succeeded, the entries (owned here), every
    // progress percent reported in order, and the error.
    struct TLoad
    {
        bool ok = false;
        std::unique_ptr<TAddressBookEntries> entries;
        QList<int> progress;
        TErrorObject error;
    };
    // Runs a full load. The callback appends each percent it receives, and the raw entries pointer
    // the layer hands back is adopted so it is freed with the result. The thread out-parameter is
    // not used.
    static TLoad load(TAbstractTransportLayer &layer, const QString &book)
    {
        TLoad result;
        TAddressBookEntries *entries = nullptr;
        QThread *thread = nullptr;
        result.ok = layer.GetAddressBookEntries(
            book, entries, thread, result.error, [&](const QString &, quint8 percent) { result.progress << percent; },
            rtFullLoad);
        result.entries.reset(entries);
        return result;
    }
};

// Each case leaves one setting missing: the login; the refresh token with Office365 on; the
// password; or the URL. Connect must fail at critical level with that case's language text.
// Afterwards the peer has neither answered nor refused any request, so every case is caught before
// a network request goes out.
TEST_F(ExchangeTransportTest, MissingSettingsAreReportedBeforeAnyRequest)
{
    const struct
    {
        bool office365;
        const char *login;
        const char *password;
        const char *refreshToken;
        bool url;
        int text;
    } cases[] = {
        {false, "", "secret", "rt", true, 293},
        {true, "fax@example.org", "secret", "", true, 490},
        {false, "fax@example.org", "", "rt", true, 294},
        {false, "fax@example.org", "secret", "", false, 295},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        SetExchangeIsOffice365(c.office365);
        SetExchangeLogin(c.login);
        SetExchangePassword(c.password);
        SetExchangeRefreshToken(c.refreshToken);
        SetExchangeUrl(c.url ? url() : QString());
        const auto layer = create();
        TErrorObject error;
        EXPECT_FALSE(layer->Connector()->Connect(error));
        EXPECT_EQ(error.FErrorMessage, GetLanguageText(c.text));
        EXPECT_EQ(error.FErrorLevel, elCritical);
    }
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_TRUE(refused().isEmpty());
}

// The five logged operations fix the combined request order for connect, owner info and the book
// list. The third body, the ResolveNames, asks for the login. The book list always starts with
// "Global Address List", followed by the folder names from FindFolder with "&" unescaped, and the
// caller owns the list.
TEST_F(ExchangeTransportTest, ConnectOwnerAndBookListThroughTheFactory)
{
    const auto layer = create();
    ASSERT_EQ(layer->GetConnectionType(), ExchangeConnection);
    TErrorObject error;
    ASSERT_TRUE(layer->Connector()->Connect(error)) << error.FErrorMessage.toStdString();
    EXPECT_TRUE(layer->Connector()->IsConnectionOpen());

    TOwnerInfo owner;
    EXPECT_TRUE(layer->GetOwnerInfo(owner, error, true));
    EXPECT_EQ(owner.EmailAddress, "erika.owner@example.org");
    EXPECT_EQ(owner.DisplayName, "erika.owner@example.org");

    QStringList *books = nullptr;
    EXPECT_TRUE(layer->GetAddressBookList(books, error));
    const std::unique_ptr<QStringList> owned(books);
    ASSERT_TRUE(books);
    EXPECT_EQ(*books, QStringList({"Global Address List", "Contacts", "Suppliers & Partners"}));
    EXPECT_EQ(operations(), QStringList({"GetFolder", "GetFolder", "ResolveNames", "GetFolder", "FindFolder"}));
    EXPECT_TRUE(bodies()[2].contains("<m:UnresolvedEntry>fax@example.org</m:UnresolvedEntry>"));

    // The peer picks up the new config on the next request, so the second listing sees an empty
    // FindFolder and keeps only the global list.
    configureBasicAuth({{"replies", QJsonObject{{"FindFolder", QJsonObject{{"file", "FindFolder.empty.xml"}}}}}});
    EXPECT_TRUE(layer->GetAddressBookList(books, error));
    const std::unique_ptr<QStringList> second(books);
    EXPECT_EQ(*books, QStringList({"Global Address List"}));
    layer->DestroyConnect();
    EXPECT_FALSE(layer->Connector()->IsConnectionOpen());
}

// A password corrected in the settings while the layer stays (fax windows hold it): the layer had
// kept its first sign-in's communicator with the wrong password. Forgetting the sign-in makes the
// next one use the settings as they are now; a send that holds the old communicator keeps it.
TEST_F(ExchangeTransportTest, ACorrectedPasswordSignsInOnceTheLayerForgetsItsSignIn)
{
    const auto layer = create();
    SetExchangePassword("wrong");
    TErrorObject refused;
    ASSERT_FALSE(layer->Connector()->Connect(refused));
    auto *connector = dynamic_cast<TExchangeEWSConnector *>(layer->Connector());
    ASSERT_NE(connector, nullptr);
    // The communicator from the failed sign-in is held so the one made after ForgetSignIn can be
    // compared with it; holding it also keeps it alive.
    const std::shared_ptr<TEWSCommunicator> held = connector->Communicator();
    ASSERT_NE(held, nullptr);

    SetExchangePassword("secret");
    layer->Connector()->ForgetSignIn();
    EXPECT_FALSE(layer->Connector()->IsConnectionOpen());
    TErrorObject error;
    EXPECT_TRUE(layer->Connector()->Connect(error)) << error.FErrorMessage.toStdString();
    EXPECT_TRUE(layer->Connector()->IsConnectionOpen());
    EXPECT_NE(connector->Communicator(), held);
}

// Without attachments a single CreateItem sends the fax, and there is no draft id to report, so
// the "stale" id comes back empty. The bodies must match send-plain.golden exactly.
TEST_F(ExchangeTransportTest, FaxWithoutAttachmentsIsSentByOneCreateItem)
{
    const auto layer = create();
    QString messageId = "stale";
    TErrorObject error;
    ASSERT_TRUE(layer->SendMail(messageId, fax(), error)) << error.FErrorMessage.toStdString();
    EXPECT_TRUE(messageId.isEmpty());
    EXPECT_EQ(error.FErrorLevel, elNoError);
    EXPECT_EQ(bodies(), golden("send-plain.golden"));
}

// The attachments are a binary file whose name has "&" and spaces, a file that does not exist, and
// a text file. The missing one is skipped without failing the send. The id returned is the draft
// item id the peer hands out, and the peer stores each received attachment under attachments/ byte
// for byte.
TEST_F(ExchangeTransportTest, FaxWithAttachmentsSendsTheDraftWithItsNewChangeKey)
{
    QByteArray binary;
    for (int i = 0; i < 1024; ++i)
        binary += static_cast<char>(i % 256);
    const QString binaryPath = m_sandbox->path("price list & terms.bin");
    const QString textPath = m_sandbox->path("cover.txt");
    ASSERT_TRUE(qvtest::writeFile(binaryPath, binary));
    ASSERT_TRUE(qvtest::writeFile(textPath, "Cover page\n"));
    TMailObject mail = fax();
    mail.Attachments = QStringList{binaryPath, m_sandbox->path("gone.pdf"), textPath};

    const auto layer = create();
    QString messageId;
    TErrorObject error;
    ASSERT_TRUE(layer->SendMail(messageId, mail, error)) << error.FErrorMessage.toStdString();
    EXPECT_EQ(messageId, "AAMkAGRyYWZ0LTE=");
    EXPECT_EQ(bodies(), golden("send-attachments.golden"));
    EXPECT_EQ(qvtest::readFile(workPath("attachments/price list & terms.bin")), binary);
    EXPECT_EQ(qvtest::readFile(workPath("attachments/cover.txt")), QByteArray("Cover page\n"));
}

// Four cases. An empty subject is sent as "Fax message". A CreateItem reply of class Error gives
// its MessageText. A 500 fault on FindFolder gives its response code. A plain 403 reply gives
// "(403)". The log is truncated per case, so bodies().last() belongs to the current case.
TEST_F(ExchangeTransportTest, SendFailuresAndTheDefaultSubject)
{
    const struct
    {
        QJsonObject replies;
        const char *subject;
        bool ok;
        const char *message;
    } cases[] = {
        {{}, "", true, ""},
        {{{"CreateItem",
           QJsonObject{{"status", 200},
                       {"body", "<s:Envelope xmlns:s=\"s\"><s:Body><m:CreateItemResponseMessage xmlns:m=\"m\" "
                                "ResponseClass=\"Error\"><m:MessageText>The mailbox is full.</m:MessageText>"
                                "<m:ResponseCode>ErrorQuotaExceeded</m:ResponseCode></m:CreateItemResponseMessage>"
                                "</s:Body></s:Envelope>"}}}},
         "Quarterly",
         false,
         "The mailbox is full."},
        {{{"FindFolder", QJsonObject{{"status", 500}, {"file", "Fault.xml"}}}},
         "Quarterly",
         false,
         "ErrorInvalidRequest"},
        {{{"CreateItem", QJsonObject{{"status", 403}, {"body", "Forbidden"}}}}, "Quarterly", false, "(403)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        qvtest::writeFile(workPath("requests.jsonl"), {});
        configureBasicAuth({{"replies", c.replies}});
        const auto layer = create();
        TMailObject mail = fax();
        mail.Subject = c.subject;
        QString messageId;
        TErrorObject error;
        EXPECT_EQ(layer->SendMail(messageId, mail, error), c.ok);
        // A refusal is a failure by its id too: callers that look at the id never read it as sent.
        EXPECT_EQ(error.FErrorId, c.ok ? 0 : kMailNotSentErrorId);
        EXPECT_TRUE(error.FErrorMessage.contains(c.message)) << error.FErrorMessage.toStdString();
        EXPECT_EQ(error.FErrorLevel, c.ok ? elNoError : elCritical);
        if (c.ok) {
            EXPECT_TRUE(bodies().last().contains("<t:Subject>Fax message</t:Subject>"));
        }
    }
}

// The request that sends is the end of the mail: the fax's record hears of it first, a reply that
// never came leaves the fax in doubt, and only a reply that says so makes it sent or refused.
TEST_F(ExchangeTransportTest, TheRequestThatSendsIsRecordedFirstAndAnUnansweredOneIsInDoubt)
{
    const QJsonObject fault{{"status", 500}, {"file", "Fault.xml"}};
    // A reply entry with drop set; the case names below call this a cut-off connection.
    const QJsonObject drop{{"drop", true}};
    const struct
    {
        const char *name;
        bool attachments;
        QJsonObject replies;
        bool recordable;
        qint32 errorId; // 0: sent
        int errorText;  // 0: the server's own words
        bool recorded;  // the record heard of the end before it went
    } cases[] = {
        {"sent in one request", false, {}, true, 0, 0, true},
        {"sent as a draft", true, {}, true, 0, 0, true},
        {"cut off after the request", false, {{"CreateItem", drop}}, true, kMailInDoubtErrorId, 90801, true},
        {"cut off after the draft went", true, {{"SendItem", drop}}, true, kMailInDoubtErrorId, 90801, true},
        {"a reply that says nothing",
         true,
         {{"SendItem", QJsonObject{{"body", "<html>busy</html>"}}}},
         true,
         kMailInDoubtErrorId,
         90801,
         true},
        {"refused by a fault", true, {{"SendItem", fault}}, true, kMailNotSentErrorId, 0, true},
        {"refused before the end", true, {{"CreateAttachment", fault}}, true, kMailNotSentErrorId, 0, false},
        {"pages cut off before the end",
         true,
         {{"CreateAttachment", QJsonArray{drop, QJsonValue()}}},
         true,
         kMailNotSentErrorId,
         0,
         false},
        {"record not writable", false, {}, false, kMailNotSentErrorId, 90800, true},
        {"record not writable, draft", true, {}, false, kMailNotSentErrorId, 90800, true},
        {"record not writable, draft not removable",
         true,
         {{"DeleteItem", fault}},
         false,
         kMailNotSentErrorId,
         90800,
         true},
        {"record not writable, draft refused by the web server",
         true,
         {{"DeleteItem", QJsonObject{{"status", 503}}}},
         false,
         kMailNotSentErrorId,
         90800,
         true},
    };
    // The single attachment used by the draft cases; its content is arbitrary.
    const QString page = m_sandbox->path("page1.tif");
    ASSERT_TRUE(qvtest::writeFile(page, "II*page"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::writeFile(workPath("requests.jsonl"), {});
        configureBasicAuth({{"replies", c.replies}});
        // The request that actually sends the mail: SendItem for a draft with attachments,
        // CreateItem otherwise.
        const QString sending = c.attachments ? "SendItem" : "CreateItem";
        TMailObject mail = fax();
        if (c.attachments)
            mail.Attachments = {page};
        QStringList idsGone;
        qsizetype requestsBeforeEnd = -1;
        int accepted = 0;
        // Records the id and how many requests the peer had logged when the layer announced the
        // end. It returns recordable, and false makes the layer hold the mail back.
        mail.EndGoing = [&](const QString &messageId) {
            idsGone << messageId;
            // This count is the index in the log of the first request made after the record was
            // written.
            requestsBeforeEnd = operations().size();
            return c.recordable;
        };
        mail.Accepted = [&] { ++accepted; };
        const auto layer = create();
        QString messageId;
        TErrorObject error;
        EXPECT_EQ(layer->SendMail(messageId, mail, error), c.errorId == 0);
        EXPECT_EQ(error.FErrorId, c.errorId);
        if (c.errorText) {
            EXPECT_TRUE(error.FErrorMessage.startsWith(GetLanguageText(c.errorText)))
                << error.FErrorMessage.toStdString();
        }
        // Accepted fires exactly once when the mail is sent and never on any failure or doubt.
        EXPECT_EQ(accepted, c.errorId == 0 ? 1 : 0);
        EXPECT_EQ(idsGone, c.recorded ? QStringList{kMessageId} : QStringList{});
        const QStringList made = operations();
        // At most one CreateAttachment in every case, so an upload that was cut off is not sent
        // again.
        EXPECT_LE(made.count("CreateAttachment"), 1) << made.join(' ').toStdString();
        if (!c.recorded)
            continue;
        // The end is recorded just before its request goes, once (after a request that signs the
        // connection in); a held back end sends nothing and takes its draft away.
        const QStringList after = made.mid(requestsBeforeEnd);
        // Example: with the record written, the remaining log is GetFolder and then the sending
        // request. Held back with a draft, only a DeleteItem of that draft follows. Held back
        // without attachments, nothing follows.
        const QStringList expected = c.recordable    ? QStringList{"GetFolder", sending}
                                     : c.attachments ? QStringList{"DeleteItem"}
                                                     : QStringList{};
        EXPECT_EQ(after, expected) << made.join(' ').toStdString();
        if (!c.recordable && c.attachments) {
            EXPECT_TRUE(bodies().constLast().contains(R"(<t:ItemId Id="AAMkAGRyYWZ0LTE=")"));
        }
        // The message id travels escaped, as &lt;id&gt;, inside InternetMessageId.
        if (c.recordable) {
            EXPECT_TRUE(
                bodies().join('\n').contains("<t:InternetMessageId>&lt;" + kMessageId + "&gt;</t:InternetMessageId>"));
        }
    }
}

// Contacts are fetched in pages of 100, one FindItem and one GetItem per page. The exact progress
// sequence is pinned for 150 and 40 contacts; for 250 only the bounds are checked (never above
// 100, never falling, ending at 100). The first entry's fields 1 to 12 are compared, with 9 and 10
// empty.
TEST_F(ExchangeTransportTest, ContactsFolderLoadsPageByPageWithBoundedProgress)
{
    const struct
    {
        int contacts;
        QList<int> progress; // empty: only the bounds are checked
    } cases[] = {
        {150, {0, 15, 50, 65, 100, 100}},
        {40, {0, 30, 100, 100}},
        {250, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.contacts);
        configureBasicAuth({{"contacts", c.contacts}});
        const auto layer = create();
        const TLoad result = load(*layer, "contacts");
        ASSERT_TRUE(result.ok) << result.error.FErrorMessage.toStdString();
        ASSERT_EQ(result.entries->Count(), c.contacts);
        if (!c.progress.isEmpty()) {
            EXPECT_EQ(result.progress, c.progress);
        }
        int previous = 0;
        for (int percent : result.progress) {
            EXPECT_LE(percent, 100);
            EXPECT_GE(percent, previous);
            previous = percent;
        }
        EXPECT_EQ(result.progress.last(), 100);

        const TAddressBookEntryPtr first = result.entries->Get(0);
        EXPECT_EQ(first->ContactName(), "Contact 1");
        EXPECT_EQ(first->Email(), "contact1@example.org");
        EXPECT_EQ(first->FaxNumber(), "+1 556 0001");
        EXPECT_EQ(first->Phone(), "+1 558 0001");
        EXPECT_EQ(first->Organization(), "Company 1");
        EXPECT_EQ(first->EntryType(), etUser);
        const struct
        {
            qint32 id;
            const char *value;
        } fields[] = {{1, "Contact 1"},   {2, "contact1@example.org"}, {3, "+1 556 0001"},
                      {4, "+1 555 0001"}, {5, "+1 557 0001"},          {6, "Given1"},
                      {7, "Company 1"},   {8, "+1 558 0001"},          {9, ""},
                      {10, ""},           {11, "+1 559 0001"},         {12, "Surname1"}};
        for (const auto &field : fields)
            EXPECT_EQ(first->GetFieldValue(field.id, "missing"), field.value) << field.id;
        // An address that is no plain e-mail address is resolved by the server.
        EXPECT_EQ(result.entries->Get(1)->Email(), "erika.owner@example.org");
        // Ceiling division gives the page count: 150 gives 2 pages, 40 gives 1, 250 gives 3.
        const int pages = (c.contacts + 99) / 100;
        EXPECT_EQ(operations().count("FindItem"), pages);
        EXPECT_EQ(operations().count("GetItem"), pages);
        // Empties the log so the next case's operation counts start from zero.
        qvtest::writeFile(workPath("requests.jsonl"), {});
    }
}

// A server's total is only a hint for the progress: one beyond any real folder reads as well.
TEST_F(ExchangeTransportTest, ContactsFolderWithAnImpossibleTotalStillLoads)
{
    // A single contact, last in its range, under a TotalItemsInView of 2147483647. The load must
    // still succeed with one entry, and its progress must end at 100.
    const QString findItem = QStringLiteral(
        R"(<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">)"
        R"(<s:Body><m:FindItemResponse xmlns:m="http://schemas.microsoft.com/exchange/services/2006/messages" )"
        R"(xmlns:t="http://schemas.microsoft.com/exchange/services/2006/types"><m:ResponseMessages>)"
        R"(<m:FindItemResponseMessage ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode>)"
        R"(<m:RootFolder IndexedPagingOffset="1" TotalItemsInView="2147483647" IncludesLastItemInRange="true">)"
        R"(<t:Items><t:Contact><t:ItemId Id="contact-1" ChangeKey="ck-1"/></t:Contact></t:Items></m:RootFolder>)"
        R"(</m:FindItemResponseMessage></m:ResponseMessages></m:FindItemResponse></s:Body></s:Envelope>)");
    configureBasicAuth(
        {{"contacts", 1}, {"replies", QJsonObject{{"FindItem", QJsonObject{{"status", 200}, {"body", findItem}}}}}});
    const auto layer = create();
    const TLoad result = load(*layer, "contacts");
    ASSERT_TRUE(result.ok) << result.error.FErrorMessage.toStdString();
    EXPECT_EQ(result.entries->Count(), 1);
    ASSERT_FALSE(result.progress.isEmpty());
    EXPECT_EQ(result.progress.last(), 100);
}

// The server's major version selects the path. With 14 the global list comes from one
// ResolveNames. With 15 it comes from FindPeople and then one GetPersona per person, and of those
// persons only the two that still exist become entries. After the loop the log holds only the
// major-15 case, so the second request is FindPeople, whose declaration, server version and query
// are checked.
TEST_F(ExchangeTransportTest, GlobalAddressListByServerVersion)
{
    const struct
    {
        int major;
        QStringList operations;
    } cases[] = {
        {14, {"GetFolder", "ResolveNames"}},
        {15, {"GetFolder", "FindPeople", "GetPersona", "GetPersona", "GetPersona"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.major);
        qvtest::writeFile(workPath("requests.jsonl"), {});
        configureBasicAuth({{"major", c.major}});
        const auto layer = create();
        const TLoad result = load(*layer, "global address list");
        ASSERT_TRUE(result.ok) << result.error.FErrorMessage.toStdString();
        EXPECT_EQ(operations(), c.operations);
        ASSERT_EQ(result.entries->Count(), 2); // the person that vanished is left out
        const TAddressBookEntryPtr weiss = result.entries->Get(0);
        EXPECT_EQ(weiss->ContactName(), QString::fromUtf8("Jürgen Weiß"));
        EXPECT_EQ(weiss->Email(), "juergen.weiss@example.org");
        EXPECT_EQ(weiss->GetFieldValue(4, {}), "+49 30 1234-99");
        EXPECT_EQ(weiss->Organization(), QString::fromUtf8("Weiß & Söhne"));
        EXPECT_EQ(result.entries->Get(1)->GetFieldValue(5, {}), "+55 11 5555-0101");
        EXPECT_EQ(result.progress.first(), 0);
        EXPECT_EQ(result.progress.last(), 100);
    }
    const QString findPeople = requests()[1].value("body").toString();
    EXPECT_TRUE(findPeople.startsWith(R"(<?xml version="1.0" encoding="UTF-8"?>)"));
    EXPECT_TRUE(findPeople.contains(R"(<t:RequestServerVersion Version="Exchange2013" />)"));
    EXPECT_TRUE(findPeople.contains("<m:QueryString>SMTP</m:QueryString>"));
}

// A book name that is not among the FindFolder results fails with the message as shown. The last
// request is the FindFolder whose body carries the name as a constant.
TEST_F(ExchangeTransportTest, VanishedContactsFolderIsReported)
{
    configureBasicAuth({{"replies", QJsonObject{{"FindFolder", QJsonObject{{"file", "FindFolder.empty.xml"}}}}}});
    const auto layer = create();
    const TLoad result = load(*layer, "Old Customers");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.FErrorMessage, "Folder doesn't found.");
    EXPECT_TRUE(bodies().last().contains(R"(<t:Constant Value="Old Customers" />)"));
}

// An OAuth peer answers the token path with a new access token and a rotated refresh token. The
// registration points both endpoints at that peer, and TOAuth trusts the test CA for this scope.
// The EWS peer accepts only the bearer token at-1. Connecting and reading owner info then make
// three requests, all carrying that token, and a single refresh that sends the stored rt-0. After
// it, rt-1 is stored.
TEST_F(ExchangeTransportTest, Office365SignsInWithARefreshedBearerToken)
{
    const QString oauthFolder = m_sandbox->path("oauth");
    QDir().mkpath(oauthFolder);
    ASSERT_TRUE(qvtest::writeFile(oauthFolder + "/replies.json",
                                  R"({"/common/oauth2/v2.0/token": {"status": 200,
            "body": "{\"access_token\":\"at-1\",\"expires_in\":3599,\"refresh_token\":\"rt-1\"}"}})"));
    qvtest::PeerProcess oauth;
    ASSERT_TRUE(oauth.startPython(
        "oauth_peer.py", {oauthFolder, "--cert", m_certFolder + "/server.pem", "--key", m_certFolder + "/server.key"}))
        << oauth.output().toStdString();
    const QString oauthBase = QStringLiteral("https://127.0.0.1:%1").arg(oauth.port());
    // Installs a registration whose endpoints both point at the OAuth peer and is given the
    // current registration to put back.
    const qvtest::ScopedState registration(
        [](const TOAuthRegistration &r) { SetOAuthRegistration(TOAuthKind::Microsoft, r); },
        TOAuthRegistration{"client-id", "", oauthBase, oauthBase}, GetOAuthRegistration(TOAuthKind::Microsoft));
    const qvtest::ScopedTrustedCas<TOAuth> trust(QSslCertificate::fromPath(caFile()));

    configure({{"auth", QJsonObject{{"kind", "bearer"}, {"tokens", QJsonArray{"at-1"}}}}});
    SetExchangeIsOffice365(true);
    SetExchangePassword("");
    SetExchangeRefreshToken("rt-0");
    const auto layer = create();
    TErrorObject error;
    // Owner info is read before the assertions so the request and token counts cover both calls.
    const bool connected = layer->Connector()->Connect(error);
    TOwnerInfo owner;
    layer->GetOwnerInfo(owner, error, true);

    ASSERT_TRUE(connected) << error.FErrorMessage.toStdString();
    EXPECT_EQ(owner.EmailAddress, "erika.owner@example.org");
    EXPECT_TRUE(refused().isEmpty());
    ASSERT_EQ(requests().size(), 3);
    for (const QJsonObject &request : requests())
        EXPECT_EQ(request.value("headers").toObject().value("authorization").toString(), "Bearer at-1");
    // One refresh for both operations, with the stored token; the rotated one replaces it.
    const QList<QByteArray> tokenRequests = qvtest::readFile(oauthFolder + "/requests.jsonl").trimmed().split('\n');
    ASSERT_EQ(tokenRequests.size(), 1);
    EXPECT_TRUE(tokenRequests.first().contains("refresh_token=rt-0"));
    EXPECT_EQ(GetExchangeRefreshToken(), "rt-1");
}

// https_proxy points at a logging proxy, and no_proxy is emptied so no inherited exemption
// bypasses it. With the proxy off, no CONNECT to the peer's authority appears in the log. With it
// on and no host set, the proxy from the environment carries the tunnel.
TEST_F(ExchangeTransportTest, TheSystemProxyCarriesEwsWhenChosen)
{
    const QString folder = m_sandbox->path("proxy");
    QDir().mkpath(folder);
    qvtest::PeerProcess tinyproxy;
    ASSERT_TRUE(tinyproxy.startPython("tinyproxy_peer.py", {folder})) << tinyproxy.output().toStdString();
    m_sandbox->setEnv("https_proxy", QString("http://127.0.0.1:%1").arg(tinyproxy.port()));
    m_sandbox->setEnv("no_proxy", QString());
    const QString tunnel = QString("CONNECT %1").arg(QUrl(url()).authority());
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        SetProxyEnabled(enabled);
        SetProxyHost("");
        const auto layer = create();
        TErrorObject error;
        EXPECT_TRUE(layer->CreateConnect(error)) << error.FErrorMessage.toStdString();
        const QString logged = QString::fromUtf8(qvtest::readFile(folder + "/tinyproxy.log"));
        EXPECT_EQ(logged.contains(tunnel), enabled) << logged.toStdString();
    }
}

// A Quit taken while the picker's book list waits for a slow server freed the layer from inside
// the request's wait: the request went on with a freed connector. Now the request ends at once
// with an error and the caller goes on soundly.
TEST_F(ExchangeTransportTest, FreeingTheLayerWhileARequestWaitsEndsTheRequest)
{
    for (const char *slow : {"GetFolder", "FindFolder"}) {
        SCOPED_TRACE(slow);
        // The slow operation's reply is held back by a delay of 60, long enough for the timer to
        // free the layer while the request is still running.
        configureBasicAuth(
            {{"replies", QJsonObject{{slow, QJsonObject{{"file", QString(slow) + ".xml"}, {"delay", 60}}}}}});
        std::unique_ptr<TAbstractTransportLayer> layer = create();
        // The call goes through this raw pointer because layer is reset from inside the call,
        // while the wait is running.
        TAbstractTransportLayer *const running = layer.get();
        QTimer freeWhenAsked;
        // Every 20 ms the timer checks whether the slow operation has reached the peer's log, and
        // only then frees the layer.
        QObject::connect(&freeWhenAsked, &QTimer::timeout, [&] {
            if (operations().contains(slow))
                layer.reset();
        });
        freeWhenAsked.start(20);
        QStringList *books = nullptr;
        TErrorObject error;
        EXPECT_FALSE(running->GetAddressBookList(books, error));
        freeWhenAsked.stop();
        // The list is freed whatever the call returned, since a failed call may have filled it or
        // left it null.
        delete books;
        // A null layer proves the timer really freed it during the call, so the "cancelled" error
        // comes from that and not from a timeout.
        EXPECT_EQ(layer, nullptr);
        EXPECT_TRUE(error.FErrorMessage.contains("cancelled")) << error.FErrorMessage.toStdString();
    }
}

} // namespace
