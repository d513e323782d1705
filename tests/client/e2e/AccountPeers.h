/*
 * Sets up, for each of four mail account kinds, a local peer and the client settings that point at
 * it, so one end-to-end test can run against SMTP, Exchange, Gmail or GroupWise.
 * AccountPeerFixture builds on GooglePeerFixture: SetUp writes shared defaults and names the
 * sandbox's peers.json through an environment variable, then a test calls prepare(kind) to start
 * that kind's peer, store its account settings and write peers.json. prepareFaxServer is a
 * separate step that answers the journal and cover-sheet requests. TearDown releases both owned
 * peers before the base TearDown.
 */
#pragma once

#include "client/gui/tray/TestPeers.h"
#include "commons_clients/records/SharedTypes.h"
#include "commons_clients/settings/Settings.h"
#include "tests/client/common/FakeFaxServer.h"
#include "tests/client/common/ViewerFixture.h"
#include "tests/common/GooglePeerFixture.h"
#include "transports/oauth/OAuthRegistration.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>
#include <ostream>

// The peers of each kind of mail account the program knows, as the end-to-end tests run it against
// them: an SMTP server, an Exchange web service, the Google feed, token service and mail server, a
// GroupWise post office of the simulator; and a fax server for the journal and the cover sheets.
namespace accountpeers {

enum class Kind { Smtp, Exchange, Gmail, GroupWise };

// Returns the enumerator's name; the trailing empty string is reached only for a value outside the
// four cases, such as a cast integer.
inline const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Smtp:
        return "Smtp";
    case Kind::Exchange:
        return "Exchange";
    case Kind::Gmail:
        return "Gmail";
    case Kind::GroupWise:
        return "GroupWise";
    }
    return "";
}

// googletest finds this overload by argument-dependent lookup and uses it to print parameter
// values, so failures show "Gmail" rather than raw bytes.
inline void PrintTo(Kind kind, std::ostream *out) { *out << kindName(kind); }

// Every prepared account sends to this address: SetUp stores it as the fax server, and prepareSmtp
// stores the SMTP account with it.
inline const QString kFaxServer = QStringLiteral("<TO>@fax.example.test");
// Taken from the viewer tests, so the received fax entry from viewertest belongs to the account
// that prepareGroupWise builds.
inline const QString kGroupWiseUser = viewertest::kUser;
// The field GroupWise keeps an entry's fax number in.
inline constexpr qint64 kGroupWiseFaxField = 0x3A23001E;
// Serves both as the Friends group's id and as each Gmail contact's membership, which puts all
// three contacts in the book the account selects.
inline const QString kFriends = QStringLiteral("http://www.google.com/m8/feeds/groups/fax.user%40example.test/base/6");

} // namespace accountpeers

class AccountPeerFixture : public GooglePeerFixture
{
protected:
    using Kind = accountpeers::Kind;

    // The owned peers are cleared and the base SetUp runs before any use of m_sandbox or the
    // settings below.
    void SetUp() override
    {
        m_ews.reset();
        m_faxServer.reset();
        GooglePeerFixture::SetUp();
        SetSplash(false);
        SetAutostart(false);
        SetFaxserver(accountpeers::kFaxServer);
        // Each prepare method rewrites the file this variable names; SMTP and Exchange write an
        // empty object.
        m_sandbox->setEnv(TestPeers::kEnvironmentName, m_sandbox->path("peers.json"));
        // Must exist before prepareSmtp or prepareGmail passes it to the mail peer with --hold.
        QDir().mkpath(smtpHold());
    }

    void TearDown() override
    {
        m_ews.reset();
        m_faxServer.reset();
        GooglePeerFixture::TearDown();
    }

    // Call once per test, after SetUp. Each branch sets the account type, so a second call leaves
    // the later kind's settings in place.
    void prepare(Kind kind)
    {
        switch (kind) {
        case Kind::Smtp:
            prepareSmtp();
            break;
        case Kind::Exchange:
            prepareExchange();
            break;
        case Kind::Gmail:
            prepareGmail();
            break;
        case Kind::GroupWise:
            prepareGroupWise();
            break;
        }
    }

    // While a file "data" lies in this folder, the mail server holds its answer to a message back
    // and leaves "data.held" beside it (smtp_peer.py --hold).
    QString smtpHold() const { return m_sandbox->path("smtp-hold"); }

    // On failure, ASSERT_TRUE returns only from this helper, so a caller goes on unless it checks
    // HasFatalFailure.
    void writePeers(const QJsonObject &peers)
    {
        ASSERT_TRUE(qvtest::writeFile(m_sandbox->path("peers.json"), QJsonDocument(peers).toJson()));
    }

    // The port is read after startPeer, because it is only known once the peer is listening.
    void prepareSmtp()
    {
        startPeer({"--hold", smtpHold()});
        SetAccountType(SMTPConnection);
        storePlainSmtpAccount(accountpeers::kFaxServer);
        SetSMTPPort(QString::number(port()));
        writePeers({});
    }

    // The web service's settings, read at each request; replies override its answers by operation
    // (see ews_peer.py).
    void writeExchangeConfig(const QJsonObject &replies = {})
    {
        // The basic-auth user and password match the login that prepareExchange stores. "replies"
        // is inserted only when non-empty, so the default call writes no overrides.
        QJsonObject config{
            {"contacts", 5},
            {"auth", QJsonObject{{"kind", "basic"}, {"user", "fax@example.org"}, {"password", "secret"}}}};
        if (!replies.isEmpty())
            config.insert("replies", replies);
        ASSERT_TRUE(qvtest::writeFile(m_sandbox->path("ews/config.json"), QJsonDocument(config).toJson()));
    }

    // The folder is created before writeExchangeConfig writes ews/config.json into it. If the
    // start fails, the peer's output is printed, and the URL uses the port the peer reports.
    void prepareExchange()
    {
        const QString folder = m_sandbox->path("ews");
        QDir().mkpath(folder);
        writeExchangeConfig();
        m_ews = std::make_unique<qvtest::PeerProcess>();
        ASSERT_TRUE(m_ews->startPython(
            "ews_peer.py", {folder, "--cert", certFolder() + "/server.pem", "--key", certFolder() + "/server.key"}))
            << m_ews->output().toStdString();
        SetAccountType(ExchangeConnection);
        SetExchangeLogin("fax@example.org");
        SetExchangePassword("secret");
        SetExchangeUrl(QString("https://127.0.0.1:%1/EWS/Exchange.asmx").arg(m_ews->port()));
        SetExchangeCaFile(certFolder() + "/ca.pem");
        // the mailbox the peer resolves the login to
        SetListOfSelectedAddressBooksValue("erika.owner@example.org", "Contacts;Global Address List;");
        SetAddressbook("Contacts");
        writePeers({});
    }

    // The operations the web service was asked, in order.
    QStringList exchangeRequests() const
    {
        // Each non-empty line is parsed as one JSON object and its "operation" string is kept. A
        // line that is not valid JSON yields an empty string, because fromJson then returns a null
        // document.
        QStringList operations;
        for (const QByteArray &line : qvtest::readFile(m_sandbox->path("ews/requests.jsonl")).split('\n'))
            if (!line.isEmpty())
                operations << QJsonDocument::fromJson(line).object().value("operation").toString();
        return operations;
    }

    // For example, phone("fax", "+1 555 0001") gives an element whose rel ends in "#fax" and whose
    // text is the number.
    static QString phone(const QString &kind, const QString &number)
    {
        return QString("<gd:phoneNumber rel='http://schemas.google.com/g/2005#%1'>%2</gd:phoneNumber>")
            .arg(kind, number);
    }

    void prepareGmail()
    {
        startSmtp(Token, {"--hold", smtpHold()});
        const QString friends = accountpeers::kFriends;
        // Three contacts, c1 to c3, each with an email address, a fax number and membership of the
        // Friends group.
        setFeed(
            {groupEntry(friends, "Friends")},
            {contactEntry("c1", "Contact 1",
                          "<gd:email address='c1@example.test'/>" + phone("fax", "+1 555 0001") + membership(friends)),
             contactEntry("c2", "Contact 2",
                          "<gd:email address='c2@example.test'/>" + phone("fax", "+1 555 0002") + membership(friends)),
             contactEntry("c3", "Contact 3",
                          "<gd:email address='c3@example.test'/>" + phone("fax", "+1 555 0003") + membership(friends))},
            10);
        SetAccountType(GMailConnection);
        SetListOfSelectedAddressBooksValue(Login, "Friends;");
        const QString token = GetOAuthRegistration(TOAuthKind::Google).AuthorityBase;
        // peers.json gives the client the CA file, the feed base, the mail peer's host and port,
        // and the token base from the Google OAuth registration.
        writePeers({{"caFile", certFolder() + "/ca.pem"},
                    {"google", QJsonObject{{"feedBase", feedBase()},
                                           {"smtpHost", "127.0.0.1"},
                                           {"smtpPort", QString::number(port())},
                                           {"tokenBase", token}}}});
    }

    void prepareGroupWise()
    {
        using accountpeers::kGroupWiseFaxField;
        const QJsonArray fields{QJsonObject{{"id", kGroupWiseFaxField}, {"name", "Fax Number"}},
                                QJsonObject{{"id", 1004}, {"name", "E-Mail Address"}}};
        QJsonArray entries;
        for (int n = 1; n <= 3; ++n)
            entries << QJsonObject{{"id", QString("c%1").arg(n)},
                                   {"displayName", QString("Contact %1").arg(n)},
                                   {"email", QString("c%1@example.org").arg(n)},
                                   {"fields", QJsonArray{QJsonObject{{"id", kGroupWiseFaxField},
                                                                     {"name", "Fax Number"},
                                                                     {"value", QString("+1 555 000%1").arg(n)}},
                                                         QJsonObject{{"id", 1004},
                                                                     {"name", "E-Mail Address"},
                                                                     {"value", QString("c%1@example.org").arg(n)}}}}};
        // The Mailbox folder holds a single message, the viewer's received fax entry.
        const QJsonObject fax = viewertest::ReceivedFaxEntry();
        const QJsonObject office{
            {"user", accountpeers::kGroupWiseUser},
            {"accounts",
             QJsonArray{QJsonObject{
                 {"name", "Anna Berg"},
                 {"email", accountpeers::kGroupWiseUser},
                 {"folders", QJsonArray{QJsonObject{{"name", "Mailbox"}, {"messages", QJsonArray{fax}}}}},
                 {"addressBooks",
                  QJsonArray{QJsonObject{
                      {"name", "Frequent Contacts"}, {"objType", 1}, {"fields", fields}, {"entries", entries}}}}}}}};
        const QString fixture = m_sandbox->path("office.json");
        ASSERT_TRUE(qvtest::writeFile(fixture, QJsonDocument(office).toJson()));
        SetAccountType(GWConnection);
        SetListOfSelectedAddressBooksValue(accountpeers::kGroupWiseUser, "Frequent Contacts;");
        // peers.json refers to the office only by the path of the file just written.
        writePeers({{"groupwise", fixture}});
    }

    // The fax server the journal asks, over its line protocol; its order log answers every
    // period and mailbox.
    void prepareFaxServer()
    {
        m_faxServer = std::make_unique<FakeFaxServer>(m_sandbox->path("fax-replies"));
        // Asserted before any SetReply call, since the replies need a running server.
        ASSERT_TRUE(m_faxServer->IsRunning());
        m_faxServer->SetReply("GETXMLORDERSLOG",
                              qvtest::readFile(qvtest::sourcePath("tests/client/fixtures/FaxXMLOrdersLog.xml")));
        // the cover sheets the installation brings, as the server hands them out
        const QDir templates(qvtest::sourcePath("data/templates"));
        // FaxTemplates.xml answers GETTEMPLATEXML, and every other file answers GETTEMPLATE/
        // followed by its own file name.
        for (const QString &name : templates.entryList(QDir::Files))
            m_faxServer->SetReply(name == "FaxTemplates.xml" ? QString("GETTEMPLATEXML") : "GETTEMPLATE/" + name,
                                  qvtest::readFile(templates.filePath(name)));
        // Points the client at the fake server over IP; this overrides whatever server settings
        // were in place before.
        SetIsIP(true);
        SetServerIP(m_faxServer->Host());
        SetServerPort(m_faxServer->Port());
    }

    // Set only by prepareExchange, and null otherwise; SetUp and TearDown reset it.
    std::unique_ptr<qvtest::PeerProcess> m_ews;
    // Set only by prepareFaxServer, and null otherwise; SetUp and TearDown reset it.
    std::unique_ptr<FakeFaxServer> m_faxServer;
};
