/*
 * Per-test setup and helpers for EWS tests against a Python peer. Each test gets a fresh sandbox
 * holding test certificates, the English language texts, and a peer process serving from the
 * sandbox's "peer" folder with the server certificate and key. Tests steer the peer by writing its
 * config.json and read back what it did from its JSON-lines logs. CheckFailure turns a connection
 * check into the text of the error it throws.
 */
#include "tests/transports/ews/EwsPeerFixture.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "transports/ews/EWSConnection.h"
#include "transports/ews/EWSHttpError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

// The sandbox comes first because every path derives from it, and the certificates must exist
// before the peer is started with server.pem and server.key. A failing ASSERT here stops the test
// before its body runs.
void EwsPeerFixture::SetUp()
{
    m_sandbox = std::make_unique<qvtest::Sandbox>();
    m_certFolder = m_sandbox->path("certs");
    QDir().mkpath(m_certFolder);
    QDir().mkpath(m_sandbox->path("peer"));
    ASSERT_TRUE(qvtest::makeTestCertificates(m_certFolder));
    ASSERT_TRUE(LoadLanguage("English", qvtest::sourcePath("data/Languages")));
    m_peer = std::make_unique<qvtest::PeerProcess>();
    ASSERT_TRUE(m_peer->startPython("ews_peer.py", {m_sandbox->path("peer"), "--cert", m_certFolder + "/server.pem",
                                                    "--key", m_certFolder + "/server.key"}))
        << m_peer->output().toStdString();
}

// Drops the peer process before the sandbox that holds its folder and certificates.
void EwsPeerFixture::TearDown()
{
    m_peer.reset();
    m_sandbox.reset();
}

QString EwsPeerFixture::url() const
{
    return QStringLiteral("https://127.0.0.1:%1/EWS/Exchange.asmx").arg(m_peer->port());
}

// Replaces config.json whole, so each call discards every earlier setting. A failing ASSERT
// returns only from this helper; the test carries on but is marked failed.
void EwsPeerFixture::configure(const QJsonObject &config) const
{
    ASSERT_TRUE(qvtest::writeFile(workPath("config.json"), QJsonDocument(config).toJson()));
}

// insert replaces any "auth" key already in the given config, so the account always matches the
// one SetUp puts into the settings.
void EwsPeerFixture::configureBasicAuth(QJsonObject config) const
{
    config.insert("auth", QJsonObject{{"kind", "basic"}, {"user", "fax@example.org"}, {"password", "secret"}});
    configure(config);
}

// Blank lines are skipped, including the empty piece after a final newline. A line that is not a
// JSON object yields an empty object rather than being dropped.
QList<QJsonObject> EwsPeerFixture::readLines(const QString &path)
{
    QList<QJsonObject> out;
    const QList<QByteArray> lines = qvtest::readFile(path).split('\n');
    for (const QByteArray &line : lines)
        if (!line.trimmed().isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

QList<QJsonObject> EwsPeerFixture::requests() const { return readLines(workPath("requests.jsonl")); }

QList<QJsonObject> EwsPeerFixture::refused() const { return readLines(workPath("refused.jsonl")); }

// Gives one name per logged request, oldest first, and an empty string for a request with no
// operation.
QStringList EwsPeerFixture::operations() const
{
    QStringList out;
    for (const QJsonObject &request : requests())
        out << request.value("operation").toString();
    return out;
}

// Only EEWSHttpError is caught, and the message CheckConnection fills in is discarded. A check
// that fails without throwing therefore also yields an empty string, and any other exception
// passes on to the test.
QString CheckFailure(TEWSConnection &connection)
{
    QString message;
    try {
        connection.CheckConnection(message);
    } catch (const EEWSHttpError &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}
