/*
 * Sets up each OAuth test's world: a sandbox, test certificates whose CA is handed to TOAuth, the
 * English texts, and a Python HTTPS peer. The peer serves scripted replies and logs what it
 * receives. Tests talk to the peer only through files in the sandbox root passed to it.
 */
#include "tests/transports/oauth/OAuthPeerFixture.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "transports/oauth/OAuth.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

void OAuthPeerFixture::SetUp()
{
    m_sandbox = std::make_unique<qvtest::Sandbox>();
    m_certFolder = m_sandbox->path("certs");
    QDir().mkpath(m_certFolder);
    ASSERT_TRUE(qvtest::makeTestCertificates(m_certFolder));
    TOAuth::SetTrustedCaCertificates(QSslCertificate::fromPath(m_certFolder + "/ca.pem"));
    ASSERT_TRUE(LoadLanguage("English", qvtest::sourcePath("data/Languages")));
    m_peer = std::make_unique<qvtest::PeerProcess>();
    ASSERT_TRUE(m_peer->startPython("oauth_peer.py", {m_sandbox->root(), "--cert", m_certFolder + "/server.pem",
                                                      "--key", m_certFolder + "/server.key"}))
        << m_peer->output().toStdString();
}

void OAuthPeerFixture::TearDown()
{
    TOAuth::SetTrustedCaCertificates({});
    // The processes go before the sandbox whose files and certificates they use, and the proxy
    // before the peer it forwards to.
    m_proxy.reset();
    m_peer.reset();
    m_sandbox.reset();
}

QString OAuthPeerFixture::base() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_peer->port()); }

void OAuthPeerFixture::setReplies(const QJsonObject &replies) const
{
    QFile file(m_sandbox->path("replies.json"));
    // Truncate replaces the previous script, so a test's replies never mix with earlier ones.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(replies).toJson());
}

QJsonObject OAuthPeerFixture::reply(int status, const QByteArray &body)
{
    return QJsonObject{{"status", status}, {"body", QString::fromUtf8(body)}};
}

QList<QJsonObject> OAuthPeerFixture::requests() const
{
    QList<QJsonObject> out;
    // One JSON object per line; blank lines, such as the one after the last newline, are skipped.
    const QList<QByteArray> lines = qvtest::readFile(m_sandbox->path("requests.jsonl")).split('\n');
    for (const QByteArray &line : lines)
        if (!line.trimmed().isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

quint16 OAuthPeerFixture::startTinyproxy(const QStringList &login)
{
    const QString folder = m_sandbox->path("proxy");
    QDir().mkpath(folder);
    m_proxy = std::make_unique<qvtest::PeerProcess>();
    // EXPECT rather than ASSERT, because gtest's ASSERT only works in functions returning void;
    // callers check the returned port instead.
    EXPECT_TRUE(m_proxy->startPython("tinyproxy_peer.py", QStringList{folder} + login))
        << m_proxy->output().toStdString();
    return m_proxy->port();
}
