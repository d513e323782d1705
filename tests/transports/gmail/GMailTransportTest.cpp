/*
 * Drives TGMailTransport and TGMailConnector against GooglePeerFixture's local token endpoint,
 * contacts feed and SMTP peer. Results are read from what those peers recorded: token requests,
 * feed requests, the SMTP journal and delivered messages. The tests cover when a token refresh is
 * due, sign-in failures and their texts, the From header and envelope of sent mail, in-doubt and
 * held-back ends of a mail, groups as address books, member entries and their five fields, proxy
 * routing, and how the contacts cache behaves when a book read fails. Several table-driven tests
 * call SetUp and TearDown per case so each case starts with peers set up for it.
 */
#include "tests/common/GooglePeerFixture.h"
#include "tests/common/LogCapture.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "transports/addressbooks/AddressBookEntries.h"
#include "transports/addressbooks/ContactsStorage.h"
#include "transports/core/MailSendOutcome.h"
#include "transports/core/TransportLayerFactory.h"
#include "transports/core/TransportTexts.h"
#include "transports/gmail/GMailConnector.h"
#include "transports/gmail/GMailTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <atomic>

namespace {

// Group id given to the Friends group in the feed. A contact whose membership names it is a member
// of that group.
const QString kFriends = "http://www.google.com/m8/feeds/groups/fax.user%40example.test/base/6";
// Prefix of a phone element's rel attribute; phone() appends the kind, for example "fax" or
// "work_fax".
const QString kRel = "http://schemas.google.com/g/2005#";

class GMailTransportTest : public GooglePeerFixture
{
protected:
    // phone("fax", "030 1") gives a gd:phoneNumber element whose rel is kRel followed by "fax" and
    // whose text is "030 1".
    static QString phone(const QString &kind, const QString &number)
    {
        return QString("<gd:phoneNumber rel='%1%2'>%3</gd:phoneNumber>").arg(kRel, kind, number);
    }

    // A fresh transport signs in (token refresh, SMTP login) and lists the books (feed).
    static void signInAndListBooks()
    {
        TGMailTransport transport;
        TErrorObject error;
        EXPECT_TRUE(transport.CreateConnect(error)) << error.FErrorMessage.toStdString();
        QStringList *books = nullptr;
        EXPECT_TRUE(transport.GetAddressBookList(books, error)) << error.FErrorMessage.toStdString();
        // The list comes back through the pointer for the caller to own, so it is deleted here;
        // delete on nullptr does nothing.
        delete books;
    }
};

TEST_F(GMailTransportTest, RefreshIsDueTenSecondsBeforeTheLifetimeEnds)
{
    // The cases pin the boundary for a 3600 s lifetime. 3589499 ms is not due and 3589500 ms is
    // due. 0 and 3588500 are not due, while 3590000 and 3600000 are.
    const struct
    {
        qint64 elapsedMs;
        bool due;
    } cases[] = {
        {0, false},      {3589400, false}, {3589499, false}, {3589500, true},
        {3590000, true}, {3588500, false}, {3600000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        EXPECT_EQ(TGMailConnector::IsRefreshDue(c.elapsedMs, 3600), c.due);
    }
}

TEST_F(GMailTransportTest, ConnectRefreshesOnlyWhenDue)
{
    startSmtp();
    // The connector reads time from this clock only, so the refresh steps below depend on the
    // values the test sets rather than on real time.
    std::atomic<qint64> now{1000000};
    TGMailConnector connector([&] { return now.load(); });
    TErrorObject error;
    ASSERT_TRUE(connector.Connect(error)) << error.FErrorMessage.toStdString();
    EXPECT_TRUE(connector.IsConnectionOpen());
    EXPECT_EQ(connector.AccessToken(), Token);
    EXPECT_EQ(tokenRequests().size(), 1);
    // The first connect fetches one token and logs in to SMTP with it, which the peer's journal
    // records.
    EXPECT_TRUE(journal().contains("AUTH XOAUTH2 ok")) << journal().join('\n').toStdString();

    const struct
    {
        qint64 elapsedMs;
        int tokenRequests;
    } steps[] = {{0, 1}, {3589400, 1}, {3589500, 2}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.elapsedMs);
        const qsizetype smtpBefore = journal().size();
        now = 1000000 + step.elapsedMs;
        EXPECT_TRUE(connector.Connect(error));
        EXPECT_EQ(tokenRequests().size(), step.tokenRequests);
        // The SMTP journal grows only in the step that refreshes, so a connect that is not due
        // also leaves the open SMTP session alone.
        EXPECT_EQ(journal().size() > smtpBefore, step.tokenRequests == 2);
    }
}

// The GUI thread waited for the token refresh: with a slow token endpoint one CheckStatus waited
// until the sign-in deadline. The refresh now runs beside the program, which keeps answering,
// and a quit ends the wait at once.
TEST_F(GMailTransportTest, ASlowTokenEndpointLeavesTheProgramAnswering)
{
    startSmtp();
    // The third argument holds the token reply back, so the refresh lasts long enough for the
    // status timer to fire several times.
    setTokenReply(200, QByteArray(R"({"access_token":")") + Token + R"(","expires_in":3600})", 3);
    for (const bool quitMeanwhile : {false, true}) {
        SCOPED_TRACE(quitMeanwhile ? "quit during the refresh" : "refresh to its end");
        TGMailConnector connector;
        bool connecting = true;
        int answeredMeanwhile = 0;
        // A pipe client asking CheckStatus now and then.
        QTimer status;
        // Each tick stands for a status query arriving while Connect runs. Finding the connection
        // still closed shows that events are served during the refresh. On the third tick of the
        // quit case, CancelAll ends the wait, so Connect returns false.
        QObject::connect(&status, &QTimer::timeout, [&] {
            if (!connecting)
                return;
            EXPECT_FALSE(connector.IsConnectionOpen());
            if (++answeredMeanwhile == 3 && quitMeanwhile)
                EventServingWait::CancelAll();
        });
        status.start(50);
        TErrorObject error;
        EXPECT_EQ(connector.Connect(error), !quitMeanwhile) << error.FErrorMessage.toStdString();
        // Cleared as soon as Connect returns, so later ticks no longer count or check anything.
        connecting = false;
        EXPECT_GE(answeredMeanwhile, 3);
        EXPECT_EQ(connector.IsConnectionOpen(), !quitMeanwhile);
        // The refresh left behind ends too (its request is cut by the quit).
        QThreadPool::globalInstance()->waitForDone();
        EventServingWait::Resume();
    }
}

TEST_F(GMailTransportTest, MissingAccountFailsBeforeAnyNetworkUse)
{
    startSmtp();
    const struct
    {
        const char *refreshToken;
        const char *login;
        int text;
    } cases[] = {{"", Login, 481}, {"rt-1", "", 195}, {"", "", 481}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        SetGMailRefreshToken(c.refreshToken);
        SetGMailLogin(c.login);
        TGMailTransport transport;
        TErrorObject error;
        EXPECT_FALSE(transport.CreateConnect(error));
        EXPECT_EQ(error.FErrorMessage, GetLanguageText(c.text));
        QString messageId;
        TErrorObject sendError;
        EXPECT_FALSE(transport.SendMail(messageId, TMailObject(), sendError));
        // Failed by its id too, never 0, which callers read as sent.
        EXPECT_EQ(sendError.FErrorId, kMailNotSentErrorId);
        QStringList *books = nullptr;
        EXPECT_FALSE(transport.GetAddressBookList(books, error));
        delete books;
    }
    // None of the three peers saw any traffic across all cases, so the account check comes before
    // any network use.
    EXPECT_TRUE(tokenRequests().isEmpty());
    EXPECT_TRUE(feedRequests().isEmpty());
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(GMailTransportTest, ConnectFailures)
{
    const struct
    {
        const char *name;
        int tokenStatus;
        const char *tokenBody;
        const char *smtpToken;
        int errorId;
        QString message;
    } cases[] = {
        {"token refused", 400, R"({"error":"invalid_grant"})", Token, 400,
         QString(R"({"error":"invalid_grant"})") + "\r\n" + GetLanguageText(481)},
        {"SMTP refuses the token", 200, R"({"access_token":"at-1","expires_in":3600})", "other", 0,
         GetLanguageText(198)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs between its own SetUp and TearDown, so its SMTP peer and token reply are
        // set up for that case alone.
        SetUp();
        startSmtp(c.smtpToken);
        setTokenReply(c.tokenStatus, c.tokenBody);
        TGMailTransport transport;
        TErrorObject error;
        EXPECT_FALSE(transport.CreateConnect(error));
        EXPECT_FALSE(transport.Connector()->IsConnectionOpen());
        EXPECT_EQ(error.FErrorId, c.errorId);
        EXPECT_EQ(error.FErrorMessage, c.message);
        TearDown();
    }
}

TEST_F(GMailTransportTest, SendsAsTheAccountWithTheSenderNameInTheHeader)
{
    startSmtp();
    const struct
    {
        const char *fromText;
        QString from;
    } cases[] = {
        {"Fax \"Desk\" Berlin", QString("\"Fax \\\"Desk\\\" Berlin\" <%1>").arg(Login)},
        {"", QString(Login)},
    };
    TGMailTransport transport;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fromText);
        TMailObject mail;
        mail.Subject = "Fax order";
        mail.FromText = c.fromText;
        mail.Recipients = "\"Fax, Server\" <fax@server.test>";
        mail.BodyText = "<Faxnummer>030 1</Faxnummer>";
        // Starting from "old" shows that SendMail replaces the id. The new id must parse as a UUID
        // and appear in the Message-ID header inside angle brackets.
        QString messageId = "old";
        TErrorObject error;
        ASSERT_TRUE(transport.SendMail(messageId, mail, error)) << error.FErrorMessage.toStdString();
        const QStringList delivered = deliveredMessages();
        ASSERT_FALSE(delivered.isEmpty());
        // envelope(i) reads the SMTP peer's record of delivery i; the last delivery belongs to
        // this case.
        const QJsonObject envelope = this->envelope(int(delivered.size()) - 1);
        EXPECT_EQ(envelope["mail_from"].toString(), Login);
        // Only the address reaches RCPT TO, and the comma inside the quoted name "Fax, Server"
        // does not split the recipient.
        EXPECT_EQ(envelope["rcpt_tos"].toArray(), QJsonArray({"fax@server.test"}));
        EXPECT_TRUE(envelope["tls"].toBool());
        // CRLF is turned into LF and an LF is put in front, so every header, the first one
        // included, can be matched as a whole line.
        const QByteArray eml = "\n" + qvtest::readFile(delivered.last()).replace("\r\n", "\n");
        EXPECT_TRUE(eml.contains("\nFrom: " + c.from.toUtf8() + "\n")) << eml.left(600).toStdString();
        EXPECT_TRUE(eml.contains("\nMessage-ID: <" + messageId.toUtf8() + ">\n"));
        EXPECT_TRUE(eml.contains("\nX-mailer: QuorvaneClient 6.0\n"));
        EXPECT_FALSE(QUuid::fromString(messageId).isNull());
    }
    // One token refresh and one login check serve both sends.
    EXPECT_EQ(tokenRequests().size(), 1);
    EXPECT_EQ(journal().filter("AUTH XOAUTH2 ok").size(), 3);
}

// Gmail's mail goes by SMTP too: an end that goes without an answer leaves the fax in doubt, and
// one whose record cannot be written does not go.
TEST_F(GMailTransportTest, TheEndOfAMailIsInDoubtWithoutAnAnswerAndHeldBackWithoutItsRecord)
{
    // A peer that drops the connection after DATA gives kMailInDoubtErrorId with the
    // kEndUnanswered text. An EndGoing that returns false gives kMailNotSentErrorId with the
    // kEndHeldBack text. Neither case delivers a message.
    const struct
    {
        const char *name;
        QStringList peerOptions;
        bool recordable;
        qint32 errorId;
        int text;
    } cases[] = {
        {"dropped after the end", {"--drop-after-data"}, true, kMailInDoubtErrorId, TransportTexts::kEndUnanswered},
        {"record not writable", {}, false, kMailNotSentErrorId, TransportTexts::kEndHeldBack},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        startSmtp(Token, c.peerOptions);
        TGMailTransport transport;
        TMailObject mail;
        mail.Recipients = "fax@server.test";
        int endsGone = 0;
        // The callback counts its calls and reports through its return whether the record could be
        // written. Each case expects exactly one call.
        mail.EndGoing = [&](const QString &) { return ++endsGone, c.recordable; };
        QString messageId;
        TErrorObject error;
        EXPECT_FALSE(transport.SendMail(messageId, mail, error));
        EXPECT_EQ(error.FErrorId, c.errorId);
        // Only the first line is compared; lines after it may carry details from the peer.
        EXPECT_EQ(error.FErrorMessage.split('\n').first(), GetLanguageText(c.text));
        EXPECT_EQ(endsGone, 1);
        EXPECT_TRUE(deliveredMessages().isEmpty());
        TearDown();
    }
}

TEST_F(GMailTransportTest, RefusedRecipientGivesTheSendText)
{
    // The SMTP peer answers RCPT for this address with "550 5.1.1 Recipient refused".
    startSmtp(Token, {"--refuse-rcpt", "fax@server.test"});
    TGMailTransport transport;
    TMailObject mail;
    mail.Recipients = "fax@server.test";
    QString messageId;
    TErrorObject error;
    EXPECT_FALSE(transport.SendMail(messageId, mail, error));
    // This refusal is id -1, unlike the ids used for in-doubt and held-back ends.
    EXPECT_EQ(error.FErrorId, -1);
    // text 221, and the server's refusal on a line of its own below it
    const QStringList lines = error.FErrorMessage.split('\n');
    EXPECT_EQ(lines.first(), GetLanguageText(221));
    EXPECT_TRUE(lines.last().endsWith("550 5.1.1 Recipient refused")) << lines.last().toStdString();
    EXPECT_TRUE(deliveredMessages().isEmpty());
}

TEST_F(GMailTransportTest, GroupsAreTheBooks)
{
    startSmtp();
    const struct
    {
        const char *name;
        QStringList groups;
        QStringList books;
    } cases[] = {
        {"titles in feed order", {groupEntry(kFriends, "Friends"), groupEntry("g2", "All")}, {"Friends", "All"}},
        {"no groups", {}, {"All"}},
    };
    TGMailTransport transport;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setFeed(c.groups, {});
        QStringList *books = nullptr;
        TErrorObject error;
        ASSERT_TRUE(transport.GetAddressBookList(books, error)) << error.FErrorMessage.toStdString();
        // The caller owns the returned list; unique_ptr frees it even when a later check fails.
        std::unique_ptr<QStringList> owned(books);
        EXPECT_EQ(*books, c.books);
    }
    // The transport reports GMailConnection, and the factory builds a TGMailTransport for that
    // type.
    EXPECT_EQ(TGMailTransport().GetConnectionType(), GMailConnection);
    std::unique_ptr<TAbstractTransportLayer> made;
    TErrorObject error;
    ASSERT_TRUE(ITransportLayerFactory::CreateTransportLayer(GMailConnection, made, error));
    EXPECT_NE(dynamic_cast<TGMailTransport *>(made.get()), nullptr);
}

TEST_F(GMailTransportTest, FeedErrorBecomesTheOperationsText)
{
    startSmtp();
    TGMailTransport transport;
    TErrorObject error;
    ASSERT_TRUE(transport.Connector()->Connect(error));
    setFeed({}, {}, 2, {{"token", "another"}});
    // The feed now refuses our token with its HTML page.
    QStringList *books = nullptr;
    EXPECT_FALSE(transport.GetAddressBookList(books, error));
    delete books;
    // The message is "ECPException: ", the title of the feed's error page, then text 200 and the
    // method name, spelled as the code spells it, in parentheses.
    EXPECT_EQ(error.FErrorMessage, QString("ECPException: Token invalid - Invalid token: Cannot parse referred token "
                                           "string (%1 TGMailTransport.GetAdressBookList).")
                                       .arg(GetLanguageText(200)));
}

TEST_F(GMailTransportTest, MembersBecomeEntriesWithFiveFields)
{
    startSmtp();
    // Anna has two "fax" numbers, and the later one, "030 4", is the one kept. work_fax and
    // home_fax fill fields 4 and 5, and the mobile number fills none. c2 is not a member and is
    // left out. c3 has no name, so its email stands as the name.
    setFeed({groupEntry(kFriends, "Friends")},
            {contactEntry("c1", "Anna Berg",
                          "<gd:email address='anna@x.test'/>" + phone("fax", "030 1") + phone("work_fax", "030 2") +
                              phone("home_fax", "030 3") + phone("fax", "030 4") + phone("mobile", "0170") +
                              membership(kFriends)),
             contactEntry("c2", "Not a member", phone("fax", "040 1")),
             contactEntry("c3", "", "<gd:email address='b@x.test'/>" + membership(kFriends))},
            2);
    const struct
    {
        TGetAddressBookEntriesType type;
        QString faxOfFirst;
    } cases[] = {{rtFullLoad, "030 4"}, {rtCacheCheck, "030 4"}, {rtPicker, ""}};
    TGMailTransport transport;
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.type));
        TAddressBookEntries *raw = nullptr;
        QThread *thread = nullptr;
        TErrorObject error;
        ASSERT_TRUE(transport.GetAddressBookEntries("friends", raw, thread, error, nullptr, c.type))
            << error.FErrorMessage.toStdString();
        std::unique_ptr<TAddressBookEntries> entries(raw);
        // The entries come back complete and no loader thread is handed over, for any of the three
        // read types.
        EXPECT_EQ(thread, nullptr);
        ASSERT_EQ(entries->Count(), 2);
        const TAddressBookEntryPtr anna = entries->Get(0);
        EXPECT_EQ(anna->ContactName(), "Anna Berg");
        EXPECT_EQ(anna->Email(), "anna@x.test");
        EXPECT_EQ(anna->FaxNumber(), c.faxOfFirst);
        EXPECT_EQ(anna->EntryType(), etUser);
        const struct
        {
            qint32 id;
            int text;
            const char *value;
        } fields[] = {
            {1, 108, "Anna Berg"}, {2, 109, "anna@x.test"}, {3, 110, "030 4"}, {4, 275, "030 2"}, {5, 276, "030 3"}};
        // Fields are looked up by their language-text label. Ids run from 1 to 5 for texts 108,
        // 109, 110, 275 and 276.
        for (const auto &field : fields) {
            EXPECT_EQ(anna->GetFieldValue(GetLanguageText(field.text), "-"), field.value);
            EXPECT_EQ(anna->GetFieldID(GetLanguageText(field.text)), field.id);
        }
        EXPECT_EQ(entries->Get(1)->ContactName(), "b@x.test");
    }
}

TEST_F(GMailTransportTest, AllBookWithoutSuchGroupListsEveryContact)
{
    startSmtp();
    // The feed has no group titled "All", so that book lists every contact, members of Friends
    // included.
    setFeed({}, {contactEntry("c1", "Anna", ""), contactEntry("c2", "Bert", membership(kFriends)),
                 contactEntry("c3", "Carl", "")});
    TGMailTransport transport;
    TAddressBookEntries *raw = nullptr;
    QThread *thread = nullptr;
    TErrorObject error;
    ASSERT_TRUE(transport.GetAddressBookEntries("All", raw, thread, error, nullptr, rtFullLoad));
    std::unique_ptr<TAddressBookEntries> entries(raw);
    ASSERT_EQ(entries->Count(), 3);
    EXPECT_EQ(entries->Get(2)->ContactName(), "Carl");
}

TEST_F(GMailTransportTest, ProxyOffGoesDirectEvenWithAStoredProxy)
{
    startSmtp();
    setFeed({groupEntry(kFriends, "Friends")}, {});
    SetProxyHost("127.0.0.1");
    SetProxyPort("1");
    SetProxyEnabled(false);
    signInAndListBooks();
}

TEST_F(GMailTransportTest, ProxyOnCarriesTokenFeedAndMail)
{
    startSmtp();
    setFeed({groupEntry(kFriends, "Friends")}, {});
    // The proxy demands this login; a port of 0 means it could not be started.
    const quint16 proxyPort = startTinyproxy("proxyuser", "proxypass");
    ASSERT_NE(proxyPort, 0);
    SetProxyEnabled(true);
    SetProxyHost("127.0.0.1");
    SetProxyPort(QString::number(proxyPort));
    SetProxyLogin("proxyuser");
    SetProxyPassword("proxypass");
    {
        TGMailTransport transport;
        TErrorObject error;
        EXPECT_TRUE(transport.CreateConnect(error)) << error.FErrorMessage.toStdString();
        QStringList *books = nullptr;
        EXPECT_TRUE(transport.GetAddressBookList(books, error)) << error.FErrorMessage.toStdString();
        delete books;
        TMailObject mail;
        mail.Recipients = "fax@server.test";
        QString messageId;
        EXPECT_TRUE(transport.SendMail(messageId, mail, error)) << error.FErrorMessage.toStdString();
        EXPECT_EQ(deliveredMessages().size(), 1);
    }
    // A proxy that refuses us stops everything: nothing went around it.
    SetProxyPassword("wrong");
    const qsizetype tokens = tokenRequests().size();
    TGMailTransport refused;
    TErrorObject error;
    EXPECT_FALSE(refused.CreateConnect(error));
    // The token count is unchanged, so no token request went around the refusing proxy.
    EXPECT_EQ(tokenRequests().size(), tokens);
}

TEST_F(GMailTransportTest, TheSystemProxyCarriesTheSignInAndTheFeedWhenChosen)
{
    startSmtp();
    setFeed({groupEntry(kFriends, "Friends")}, {});
    const quint16 proxyPort = startTinyproxy("proxyuser", "proxypass");
    ASSERT_NE(proxyPort, 0);
    // These environment variables act as the desktop's proxy. no_proxy is emptied so the local
    // peers are not exempted from it.
    m_sandbox->setEnv("https_proxy", QString("http://127.0.0.1:%1").arg(proxyPort));
    m_sandbox->setEnv("no_proxy", QString());
    const QString log = m_sandbox->path("proxy/tinyproxy.log");
    // The proxy log records each tunnel as a CONNECT line with host and port, which shows whether
    // the token and feed endpoints went through it.
    const QString tokenTunnel = QString("CONNECT 127.0.0.1:%1").arg(m_token->port());
    const QString feedTunnel = QString("CONNECT 127.0.0.1:%1").arg(m_feed->port());

    // Proxy off: the desktop's proxy is not used.
    SetProxyEnabled(false);
    signInAndListBooks();
    EXPECT_FALSE(QString::fromUtf8(qvtest::readFile(log)).contains(tokenTunnel));

    // Proxy on without a host of its own: the desktop's, with the stored login.
    SetProxyEnabled(true);
    SetProxyHost("");
    SetProxyLogin("proxyuser");
    SetProxyPassword("proxypass");
    signInAndListBooks();
    const QString logged = QString::fromUtf8(qvtest::readFile(log));
    EXPECT_TRUE(logged.contains(tokenTunnel)) << logged.toStdString();
    EXPECT_TRUE(logged.contains(feedTunnel)) << logged.toStdString();
}

TEST_F(GMailTransportTest, AFailingSecondPageFailsTheReadAndTheCacheKeepsItsRows)
{
    startSmtp();
    QStringList friends;
    for (int i = 1; i <= 5; ++i)
        friends << contactEntry(QString("c%1").arg(i), QString("Friend %1").arg(i), membership(kFriends));
    setFeed({groupEntry(kFriends, "Friends")}, friends, 2);
    // A real TContactsStorage is installed, with the cache off and the Friends book selected for
    // the test account, so the transport loads that book.
    SetContactsStorageFactory([] { return std::make_unique<TContactsStorage>(); });
    SetCacheEnabled(false);
    SetListOfSelectedAddressBooksValue(Login, "Friends;");
    TGMailTransport transport;
    IContactsStorage *storage = transport.ContactsStorage();
    // Serves events for up to 20 s until the storage reports ready, and returns whether it did.
    const auto loadEnds = [storage] {
        QElapsedTimer timer;
        timer.start();
        while (!storage->IsReady() && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return storage->IsReady();
    };
    const auto friendsInCache = [storage] {
        THintEntries hints;
        storage->GetHintsByMask("Friend", IContactsStorage::hsName, hints);
        return hints.size();
    };
    TErrorObject error;
    ASSERT_TRUE(transport.CreateConnect(error)) << error.FErrorMessage.toStdString();
    ASSERT_TRUE(loadEnds());
    // The first load cached all five Friends, over three pages of two.
    ASSERT_EQ(friendsInCache(), 5);

    // The page after the first answers 404: the read fails with the server's reason ...
    setFeed({groupEntry(kFriends, "Friends")}, friends, 2, {{"fail_start", 3}});
    TAddressBookEntries *raw = nullptr;
    QThread *thread = nullptr;
    EXPECT_FALSE(transport.GetAddressBookEntries("Friends", raw, thread, error, nullptr, rtFullLoad));
    // A failed read hands back no entries object.
    EXPECT_EQ(raw, nullptr);
    delete raw;
    EXPECT_TRUE(error.FErrorMessage.contains("Not Found")) << error.FErrorMessage.toStdString();

    // ... and a reload leaves the cached book as it was instead of two of its five rows.
    storage->StartLoadAddressBooksEntries(false, 60000);
    ASSERT_TRUE(loadEnds());
    // After the failed reload the cache still holds five Friends, not just the two rows from the
    // first page.
    EXPECT_EQ(friendsInCache(), 5);
    // Loader threads are stopped before the factory is reset, while the storage still exists.
    transport.ContactsStorage()->StopThreads();
    SetContactsStorageFactory(nullptr);
}

// A book the feed refuses was read again every second while the cache was empty. The next try
// now comes after a minute, and the log says when.
TEST_F(GMailTransportTest, AFailedBookReadIsTriedAgainAfterAMinuteAndTheLogSaysWhen)
{
    startSmtp();
    // fail_start 1 makes the first page fail, so the very first load of the book fails.
    setFeed({groupEntry(kFriends, "Friends")}, {contactEntry("c1", "Friend 1", membership(kFriends))}, 2,
            {{"fail_start", 1}});
    SetContactsStorageFactory([] { return std::make_unique<TContactsStorage>(); });
    SetCacheEnabled(true);
    SetListOfSelectedAddressBooksValue(Login, "Friends;");
    const qvtest::LogCapture log("qv.transports");
    {
        TGMailTransport transport;
        auto *storage = static_cast<TContactsStorage *>(transport.ContactsStorage());
        TErrorObject error;
        ASSERT_TRUE(transport.CreateConnect(error)) << error.FErrorMessage.toStdString();
        // Waits up to 20 s for the storage to schedule its next try after the failure.
        ASSERT_TRUE(QTest::qWaitFor([&] { return storage->IsRefreshArmed(); }, 20000));
        EXPECT_EQ(storage->FailedLoadsInARow(), 1);
        // One failure in a row leads to a delay of FirstRetryMs, and the log line names 60 s.
        EXPECT_EQ(storage->RefreshDelayMs(), TContactsStorage::FirstRetryMs);
        EXPECT_TRUE(log.Joined().contains("next try in 60 s")) << log.Joined().toStdString();
        storage->StopThreads();
    }
    SetContactsStorageFactory(nullptr);
}

} // namespace
