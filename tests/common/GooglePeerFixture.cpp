/*
 * Runs the Google transport against local peers on top of the SMTP peer fixture. SetUp starts a
 * contacts feed peer and an OAuth token peer as Python processes over TLS, trusts the test CA,
 * points the OAuth registration and Google endpoints at the peers, and sets a login, a refresh
 * token and no proxy. Tests steer a peer by writing JSON files into its folder, and they read what
 * the client sent from that folder's requests.jsonl journal. startSmtp and startTinyproxy add an
 * SMTP peer and a proxy peer on demand. TearDown stops the peers before clearing the endpoints,
 * registration, CA lists, proxy and tunnel settings.
 */
#include "tests/common/GooglePeerFixture.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "transports/gmail/GoogleEndpoints.h"
#include "transports/gmail/feed/HTTPSender.h"
#include "transports/oauth/OAuth.h"
#include "transports/oauth/OAuthRegistration.h"
#include "transports/smtp/SmtpHelpers.h"
#include "transports/smtp/TCPBlockSocket.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

// The journal holds one JSON object per line. Blank lines, such as the one after the final
// newline, are skipped, and a line that does not parse yields an empty object.
QList<QJsonObject> readJournal(const QString &path)
{
    QList<QJsonObject> out;
    for (const QByteArray &line : qvtest::readFile(path).split('\n'))
        if (!line.trimmed().isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

void writeJson(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    // ASSERT_TRUE inside a void helper only leaves this helper on failure, and the caller goes on.
    // Truncate keeps a shorter new file free of leftovers from an earlier, longer one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson());
}

} // namespace

void GooglePeerFixture::SetUp()
{
    m_proxy.reset();
    m_feed.reset();
    m_token.reset();
    SmtpPeerFixture::SetUp();
    ASSERT_TRUE(LoadLanguage("English", qvtest::sourcePath("data/Languages")));
    const QString certs = certFolder();
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(certs + "/ca.pem");
    trustTestCa();
    // The same CA list goes to both TOAuth and THTTPSender, and TearDown sets both back to empty.
    TOAuth::SetTrustedCaCertificates(ca);
    THTTPSender::SetTrustedCaCertificates(ca);
    const QStringList tls{"--cert", certs + "/server.pem", "--key", certs + "/server.key"};

    m_feedFolder = m_sandbox->path("feed");
    m_tokenFolder = m_sandbox->path("token");
    QDir().mkpath(m_feedFolder);
    QDir().mkpath(m_tokenFolder);
    m_feed = std::make_unique<qvtest::PeerProcess>();
    // Each peer gets its own folder first and the TLS certificate and key after it. The peer's
    // output is printed when it fails to start.
    ASSERT_TRUE(m_feed->startPython("google_feed_peer.py", QStringList{m_feedFolder} + tls))
        << m_feed->output().toStdString();
    m_token = std::make_unique<qvtest::PeerProcess>();
    ASSERT_TRUE(m_token->startPython("oauth_peer.py", QStringList{m_tokenFolder} + tls))
        << m_token->output().toStdString();
    // Ports are known only after the peers start. Both URLs of the registration therefore point at
    // the token peer's base, and the feed base points at the feed peer.
    const QString tokenBase = QStringLiteral("https://127.0.0.1:%1").arg(m_token->port());
    SetOAuthRegistration(TOAuthKind::Google, {"gid", "gsecret", tokenBase, tokenBase});
    // The defaults are a 200 reply carrying Token, valid for 3600 seconds, and an empty feed, so
    // each test overrides only what it varies.
    setTokenReply(200, QByteArray(R"({"access_token":")") + Token + R"(","expires_in":3600})");
    setFeed({}, {});

    SetGMailLogin(Login);
    SetGMailRefreshToken("rt-1");
    SetProxyEnabled(false);
    SetProxyHost("");
    SetProxyPort("");
    // startSmtp later replaces this SMTP port with the port of the peer it starts.
    SetGoogleEndpoints({feedBase(), "127.0.0.1", "1"});
}

void GooglePeerFixture::TearDown()
{
    // Peers are stopped first and the base TearDown runs last, the reverse of SetUp's order.
    m_proxy.reset();
    m_feed.reset();
    m_token.reset();
    SetGoogleEndpoints({});
    SetOAuthRegistration(TOAuthKind::Google, {});
    TOAuth::SetTrustedCaCertificates({});
    THTTPSender::SetTrustedCaCertificates({});
    THTTPSender::SetProxySettings({});
    SetSmtpTunnelSettings({});
    SmtpPeerFixture::TearDown();
}

void GooglePeerFixture::startSmtp(const QString &token, const QStringList &more)
{
    // The SMTP peer uses implicit TLS, offers XOAUTH2, PLAIN and LOGIN, and expects Login with the
    // given token. The arguments in more are appended last.
    startPeer(QStringList{"--tls", "implicit", "--mechanisms", "XOAUTH2,PLAIN,LOGIN", "--user", Login, "--password",
                          "not-empty", "--token", token, "--exact-xoauth2"} +
              more);
    // Only the SMTP port changes; the feed base and host set in SetUp stay as they were.
    TGoogleEndpoints endpoints = GetGoogleEndpoints();
    endpoints.SmtpPort = QString::number(port());
    SetGoogleEndpoints(endpoints);
}

quint16 GooglePeerFixture::startTinyproxy(const QString &user, const QString &password)
{
    const QString folder = m_sandbox->path("proxy");
    QDir().mkpath(folder);
    m_proxy = std::make_unique<qvtest::PeerProcess>();
    // EXPECT rather than ASSERT lets the method still return whatever port() reports after a
    // failed start.
    EXPECT_TRUE(m_proxy->startPython("tinyproxy_peer.py", {folder, user, password})) << m_proxy->output().toStdString();
    return m_proxy->port();
}

QString GooglePeerFixture::feedBase() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_feed->port()); }

void GooglePeerFixture::setFeed(const QStringList &groups, const QStringList &contacts, int pageSize,
                                const QJsonObject &extra) const
{
    QJsonObject feed{{"account", Login},
                     {"token", Token},
                     {"page_size", pageSize},
                     {"groups", QJsonArray::fromStringList(groups)},
                     {"contacts", QJsonArray::fromStringList(contacts)}};
    // Keys in extra replace the defaults of the same name, so an extra page_size of 5 overrides
    // the pageSize argument.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        feed[it.key()] = it.value();
    writeJson(m_feedFolder + "/feed.json", feed);
}

QList<QJsonObject> GooglePeerFixture::feedRequests() const { return readJournal(m_feedFolder + "/requests.jsonl"); }

void GooglePeerFixture::setTokenReply(int status, const QByteArray &body, double delaySeconds) const
{
    // Only the /o/oauth2/token path gets a reply, carrying the given status, body and a delay in
    // seconds.
    writeJson(m_tokenFolder + "/replies.json",
              {{"/o/oauth2/token",
                QJsonObject{{"status", status}, {"body", QString::fromUtf8(body)}, {"delay", delaySeconds}}}});
}

QList<QJsonObject> GooglePeerFixture::tokenRequests() const { return readJournal(m_tokenFolder + "/requests.jsonl"); }

QString GooglePeerFixture::groupEntry(const QString &id, const QString &title)
{
    // Both id and title are HTML-escaped. The title fills both title and content, and the id is
    // also the self link.
    return QStringLiteral("<entry gd:etag='\"Q3\"'><id>%1</id><updated>2026-11-02T10:11:12.345Z</updated>"
                          "<title>%2</title><content>%2</content><link rel='self' href='%1'/></entry>")
        .arg(id.toHtmlEscaped(), title.toHtmlEscaped());
}

QString GooglePeerFixture::contactEntry(const QString &id, const QString &title, const QString &inner)
{
    // inner is inserted unescaped, so callers can pass ready-made elements such as those from
    // membership().
    return QStringLiteral("<entry gd:etag='\"R7\"'><id>%1</id><updated>2026-11-02T10:11:12.345Z</updated>"
                          "<title>%2</title>%3</entry>")
        .arg(id.toHtmlEscaped(), title.toHtmlEscaped(), inner);
}

QString GooglePeerFixture::membership(const QString &groupId)
{
    // The group id becomes the href attribute, escaped so quotes in it cannot end the attribute.
    return QStringLiteral("<gContact:groupMembershipInfo deleted='false' href='%1'/>").arg(groupId.toHtmlEscaped());
}
