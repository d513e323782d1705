/*
 * Checks TGoogleContact's paged reads of groups and contacts, and THTTPSender's single requests,
 * against the fixture's local feed peer. SetUp rebuilds client with the test login and token.
 * exchange() turns the peer's request log into method-and-URL lines for comparison. The tests
 * cover the HEAD-then-GET order of each page, group ids passed into the query unchanged, group
 * membership, error pages, next links that leave the feed or repeat, page, entry, deadline and
 * stop bounds, a failing page, and refusal of an untrusted certificate.
 */
#include "tests/common/GooglePeerFixture.h"

#include "tests/common/ScopedState.h"
#include "transports/gmail/contacts/CPException.h"
#include "transports/gmail/contacts/GoogleContact.h"
#include "transports/gmail/feed/HTTPSender.h"

#include <QDir>
#include <QTimer>

#include <atomic>

namespace {

const QString kFriends = "http://www.google.com/m8/feeds/groups/fax.user%40example.test/base/6";
// The id contains "&" and "=", so it shows whether the id reaches the server as one query value
// rather than being split into parameters.
const QString kCoworkers = "http://www.google.com/m8/feeds/groups/fax.user%40example.test/base/a&b=c";

class GoogleContactTest : public GooglePeerFixture
{
protected:
    void SetUp() override
    {
        GooglePeerFixture::SetUp();
        // Made afresh so it takes this test's feed address.
        client = TGoogleContact();
        client.Gmail = Login;
        client.Auth = Token;
    }

    // Method and path of each request, with the query when it has one.
    QStringList exchange() const
    {
        QStringList lines;
        for (const QJsonObject &request : feedRequests())
            lines << request["method"].toString() + " " + request["url"].toString();
        return lines;
    }

    QStringList contactIds() const
    {
        QStringList ids;
        for (const auto &contact : client.Contacts())
            ids << contact->ID;
        return ids;
    }

    // contacts(3, g) gives entries c1 to c3 named "Contact 1" to "Contact 3", each a member of g.
    static QStringList contacts(int count, const QString &groupId)
    {
        QStringList entries;
        for (int i = 1; i <= count; ++i)
            entries << contactEntry(QString("c%1").arg(i), QString("Contact %1").arg(i), membership(groupId));
        return entries;
    }

    TGoogleContact client;
};

TEST_F(GoogleContactTest, GroupsAndContactsArePagedEachPageAfterAHead)
{
    // The expected exchange shows pages of two. Three groups take two pages, and five Friends
    // contacts take three, starting at indexes 1, 3 and 5. x1 belongs to Coworkers and is not
    // counted.
    setFeed({groupEntry(kFriends, "Friends"), groupEntry(kCoworkers, "Coworkers"), groupEntry("g3", "Family")},
            contacts(5, kFriends) + QStringList{contactEntry("x1", "Other", membership(kCoworkers))});
    EXPECT_EQ(client.RetriveGroups(), 3);
    EXPECT_EQ(client.GetGroupsNames(), QStringList({"Friends", "Coworkers", "Family"}));
    EXPECT_EQ(client.RetriveContacts("friends"), 5);
    EXPECT_EQ(contactIds(), QStringList({"c1", "c2", "c3", "c4", "c5"}));

    const QString groups = "/m8/feeds/groups/fax.user@example.test/full";
    const QString contactsPath = "/m8/feeds/contacts/fax.user@example.test/full?group=" + kFriends;
    const QString more = "&start-index=%1&max-results=2";
    // Every page is probed with HEAD before its GET. The first page has no start-index, and later
    // pages carry start-index and max-results.
    EXPECT_EQ(
        exchange(),
        QStringList({"HEAD " + groups, "GET " + groups, "HEAD " + groups + "?start-index=3&max-results=2",
                     "GET " + groups + "?start-index=3&max-results=2", "HEAD " + contactsPath, "GET " + contactsPath,
                     "HEAD " + contactsPath + more.arg(3), "GET " + contactsPath + more.arg(3),
                     "HEAD " + contactsPath + more.arg(5), "GET " + contactsPath + more.arg(5)}));
    // Every request carries the OAuth token and GData-Version 3.0.
    for (const QJsonObject &request : feedRequests()) {
        EXPECT_EQ(request["authorization"].toString(), "OAuth at-1");
        EXPECT_EQ(request["gdata-version"].toString(), "3.0");
    }
}

TEST_F(GoogleContactTest, GroupIdsReachTheServerExactly)
{
    setFeed({groupEntry(kFriends, "Friends"), groupEntry(kCoworkers, "Coworkers")},
            {contactEntry("c1", "Ann", membership(kCoworkers)), contactEntry("c2", "Bob", membership(kFriends))}, 10);
    client.RetriveGroups();
    // "COWORKERS" matches the title "Coworkers" regardless of case. The query's group equals
    // kCoworkers exactly, "&" and "=" included.
    EXPECT_EQ(client.RetriveContacts("COWORKERS"), 1);
    EXPECT_EQ(contactIds(), QStringList({"c1"}));
    EXPECT_EQ(feedRequests().last()["query"].toObject()["group"].toString(), kCoworkers);
}

TEST_F(GoogleContactTest, MembersOfAGroup)
{
    setFeed({groupEntry(kFriends, "Friends"), groupEntry(kCoworkers, "Coworkers")},
            {contactEntry("c1", "Twice", membership(kFriends) + membership(kFriends)),
             contactEntry("c2", "Other", membership(kCoworkers)), contactEntry("c3", "Once", membership(kFriends))},
            10);
    client.RetriveGroups();
    client.RetriveContacts(QString());
    ASSERT_EQ(client.Contacts().size(), 3u);
    QStringList members;
    for (const GMail::TContact *contact : client.GetContactsByGroup("friends"))
        members << contact->ID;
    // c1 appears twice because its entry names Friends twice; duplicates are not merged.
    EXPECT_EQ(members, QStringList({"c1", "c1", "c3"}));

    // No group of that title: the request names an empty group and no contact is a member.
    EXPECT_EQ(client.RetriveContacts("Nobody"), 3);
    EXPECT_EQ(feedRequests().last()["query"].toObject()["group"].toString(), "");
    EXPECT_TRUE(client.GetContactsByGroup("Nobody").isEmpty());
}

TEST_F(GoogleContactTest, ErrorPageRaisesItsTitle)
{
    // The feed answers an unknown token with its HTML error page, and the exception carries that
    // page's title.
    client.Auth = "expired";
    try {
        client.RetriveGroups();
        FAIL() << "no exception";
    } catch (const ECPException &exception) {
        EXPECT_EQ(exception.Message(), "Token invalid - Invalid token: Cannot parse referred token string");
    }
}

TEST_F(GoogleContactTest, NextLinksLeavingTheFeedOrRepeatingAreNotFollowed)
{
    const struct
    {
        const char *name;
        QString next;
        int requests;
    } cases[] = {
        // localhost is the same machine, but not the feed host the token is meant for.
        {"other host", QString("https://localhost:%1/m8/feeds/contacts/x/full?start-index=3").arg(m_feed->port()), 2},
        {"same page again", feedBase() + "/m8/feeds/contacts/fax.user%40example.test/full", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = feedRequests().size();
        // next_override replaces the contacts feed's next link with c.next.
        setFeed({}, contacts(5, kFriends), 2, {{"next_override", QJsonObject{{"contacts", c.next}}}});
        TGoogleContact fresh;
        fresh.Gmail = Login;
        fresh.Auth = Token;
        EXPECT_EQ(fresh.RetriveContacts(QString()), 2);
        EXPECT_EQ(feedRequests().size() - before, c.requests);
    }
}

TEST_F(GoogleContactTest, HeadProbeLearnsTheSize)
{
    setFeed({groupEntry(kFriends, "Friends")}, {}, 10);
    const QString url = feedBase() + "/m8/feeds/groups/fax.user%40example.test/full";
    THTTPSender sender("GET", Token, url, "3.0");
    const qint64 length = sender.GetLength(url);
    ASSERT_FALSE(feedRequests().isEmpty());
    // The length learned from HEAD matches the size the peer recorded for the page.
    EXPECT_EQ(length, feedRequests().last()["expected_length"].toInteger());
    EXPECT_GT(length, 0);
    // Not 200: the size cannot be learned.
    EXPECT_EQ(THTTPSender("GET", "wrong", url, "3.0").GetLength(url), -1);
}

TEST_F(GoogleContactTest, IncompleteRequestsAreRefusedWithoutTraffic)
{
    const QString url = feedBase() + "/m8/feeds/groups/fax.user%40example.test/full";
    const struct
    {
        const char *method, *token, *version;
    } cases[] = {{"GET", "", "3.0"}, {"GET", "  ", "3.0"}, {"", Token, "3.0"}, {"GET", Token, ""}};
    for (const auto &c : cases) {
        THTTPSender sender(c.method, c.token, url, c.version);
        EXPECT_FALSE(sender.SendRequest());
    }
    THTTPSender noUrl("GET", Token, "", "3.0");
    EXPECT_FALSE(noUrl.SendRequest());
    EXPECT_TRUE(feedRequests().isEmpty());
    THTTPSender complete("GET", Token, url, "3.0");
    EXPECT_TRUE(complete.SendRequest());
    EXPECT_EQ(complete.ResultCode(), 200);
}

TEST_F(GoogleContactTest, PagingStopsAtAPageWithoutEntriesAndAtThePageCap)
{
    // A feed that links on for ever: empty pages end the read, full ones end at the cap.
    setFeed({}, {}, 2, {{"endless", true}});
    // The first page is empty, so the read ends there with 0 contacts.
    EXPECT_EQ(client.RetriveContacts(""), 0);
    EXPECT_EQ(feedRequests().size(), 2); // HEAD and GET of the first page

    setFeed({}, contacts(3, kFriends), 2, {{"endless", true}});
    // Every page is full and links on. With MaxPages 5 the read throws after five pages of two
    // requests each, counted past the first read's two.
    client.MaxPages = 5;
    EXPECT_THROW(client.RetriveContacts(""), ECPException);
    EXPECT_EQ(feedRequests().size() - 2, 2 * 5);
}

TEST_F(GoogleContactTest, AReadEndsAtItsEntryCapAndAtItsDeadline)
{
    // Full pages that link on for ever, each within the page bounds.
    setFeed({}, contacts(3, kFriends), 2, {{"endless", true}});
    // Each endless page holds two entries. After four pages the count is 8, which exceeds 7, so
    // the read throws after 4 × 2 requests.
    client.MaxEntries = 7;
    try {
        client.RetriveContacts("");
        FAIL() << "no exception";
    } catch (const ECPException &exception) {
        EXPECT_TRUE(exception.Message().contains("more than 7 entries")) << exception.Message().toStdString();
    }
    EXPECT_EQ(feedRequests().size(), 2 * 4);

    // Pages now come slowly, and the 1500 ms deadline is reported in the message as "1.5 s".
    setFeed({}, contacts(3, kFriends), 2, {{"endless", true}, {"page_delay", 0.4}});
    client.MaxEntries = TGoogleContact::DefaultMaxEntries;
    client.DeadlineMs = 1500;
    try {
        client.RetriveContacts("");
        FAIL() << "no exception";
    } catch (const ECPException &exception) {
        EXPECT_TRUE(exception.Message().contains("took longer than 1.5 s")) << exception.Message().toStdString();
    }
}

// A loader asked to stop (or a quit) ended a read of an endless feed only at its 15-minute
// deadline: the read looks for the stop between pages and ends a running request at once.
TEST_F(GoogleContactTest, AStopEndsTheReadBetweenPagesAndWithinARequest)
{
    struct Case
    {
        const char *name;
        double pageDelay;
        int stopAfterRequests; // feed requests seen before the stop is asked for
    };
    // "between pages" stops after 6 requests, which is three pages. "within a slow page" uses a
    // long page delay and stops after 2 requests, while a request is still waiting on its page.
    const Case cases[] = {{"between pages", 0, 6}, {"within a slow page", 60, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setFeed({}, contacts(3, kFriends), 2, {{"endless", true}, {"page_delay", c.pageDelay}});
        client = TGoogleContact();
        client.Gmail = Login;
        client.Auth = Token;
        std::atomic<bool> stop{false};
        const qsizetype before = feedRequests().size();
        const auto requested = [&] { return feedRequests().size() - before; };
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (requested() >= c.stopAfterRequests)
                stop = true;
        });
        watch.start(20);
        // The client polls this flag. The timer sets it while a request is running, and the hook
        // below sets it between pages.
        client.StopRequested = [&stop] { return stop.load(); };
        // Between pages the request flag is also looked at before each page.
        client.OnRetriveXML = [&](const QString &) {
            if (requested() >= c.stopAfterRequests)
                stop = true;
        };
        try {
            client.RetriveContacts("");
            FAIL() << "no exception";
        } catch (const ECPException &exception) {
            EXPECT_TRUE(exception.Message().contains("stopped")) << exception.Message().toStdString();
        }
        // At most two requests go out past the stop point, so the read ends within one page's HEAD
        // and GET.
        EXPECT_LE(requested(), c.stopAfterRequests + 2);
    }
}

TEST_F(GoogleContactTest, AFailingPageFailsTheWholeRead)
{
    // The page starting at index 3 answers 404. The whole read throws "Not Found" instead of
    // returning the first page's two contacts.
    setFeed({}, contacts(5, kFriends), 2, {{"fail_start", 3}});
    try {
        client.RetriveContacts("");
        FAIL() << "no exception";
    } catch (const ECPException &exception) {
        EXPECT_EQ(exception.Message(), "Not Found");
    }
}

TEST_F(GoogleContactTest, UntrustedCertificateIsRefused)
{
    const QString otherFolder = m_sandbox->path("other-ca");
    QDir().mkpath(otherFolder);
    ASSERT_TRUE(qvtest::makeTestCertificates(otherFolder));
    // For this scope the only trusted authority is one freshly made in another folder, so the
    // feed's certificate does not chain to any trusted authority.
    const qvtest::ScopedTrustedCas<THTTPSender> otherCa(QSslCertificate::fromPath(otherFolder + "/ca.pem"));
    setFeed({groupEntry(kFriends, "Friends")}, {});
    // A page that cannot be read fails the read instead of reading as an empty feed.
    EXPECT_THROW(client.RetriveGroups(), ECPException);
    // The peer recorded no request, so the refusal happens before any request reaches it.
    EXPECT_TRUE(feedRequests().isEmpty());
}

} // namespace
