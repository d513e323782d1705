/*
 * Per test, a fresh sandbox holds a mail folder and a journal path that the Python SMTP peer
 * writes into, and the helpers read back what the peer received: journal lines, delivered .eml
 * files with the .json envelopes beside them, and message structure parsed by mail_inspect.py. The
 * certificate folder is made only when first asked for. Trust in the test CA lives in an optional
 * guard over TTCPBlockSocket. The peer and that guard end before the sandbox, so the sandbox
 * restores the environment after everything that uses its folders has stopped.
 */
#include "tests/common/SmtpPeerFixture.h"

#include "commons_clients/settings/Settings.h"
#include "tests/common/PeerMaildir.h"
#include "tests/common/PlainSmtpAccount.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

void SmtpPeerFixture::SetUp()
{
    // A table row starts afresh: the previous sandbox restores the environment before the next
    // one points it elsewhere.
    m_peer.reset();
    m_sandbox.reset();
    m_sandbox = std::make_unique<qvtest::Sandbox>();
    m_mailDir = m_sandbox->path("mail");
    QDir().mkpath(m_mailDir);
    m_journal = m_sandbox->path("journal.log");
    // Cleared so that the first certFolder() call of this test makes and fills a certificate
    // folder inside the new sandbox.
    m_certFolder.clear();
    m_trustedCas.reset();
}

void SmtpPeerFixture::TearDown()
{
    // The peer stops before the sandbox removes the folders it writes into.
    m_peer.reset();
    m_trustedCas.reset();
    m_sandbox.reset();
}

QString SmtpPeerFixture::certFolder()
{
    // A failed generation is a test failure, but the path is still kept and returned, so later
    // calls do not try again.
    if (m_certFolder.isEmpty()) {
        m_certFolder = m_sandbox->path("certs");
        QDir().mkpath(m_certFolder);
        EXPECT_TRUE(qvtest::makeTestCertificates(m_certFolder));
    }
    return m_certFolder;
}

void SmtpPeerFixture::trustTestCa()
{
    m_trustedCas.reset();
    // The guard hands ca.pem to TTCPBlockSocket, and its end clears that list again.
    m_trustedCas.emplace(QSslCertificate::fromPath(certFolder() + "/ca.pem"));
}

void SmtpPeerFixture::trustSystemCas() { m_trustedCas.reset(); }

void SmtpPeerFixture::startPeer(const QStringList &options)
{
    QStringList args = options;
    args << "--maildir" << m_mailDir << "--log" << m_journal;
    // Only an option spelled exactly "--tls" adds the certificate and key, and that call also
    // makes the test certificates if needed.
    if (options.contains("--tls"))
        args << "--cert" << certFolder() + "/server.pem"
             << "--key" << certFolder() + "/server.key";
    m_peer = std::make_unique<qvtest::PeerProcess>();
    // On failure ASSERT_TRUE returns from this helper and shows the peer's output.
    ASSERT_TRUE(m_peer->startPython("smtp_peer.py", args)) << m_peer->output().toStdString();
}

QStringList SmtpPeerFixture::journal() const
{
    // A missing journal reads as empty and gives an empty list; blank lines are dropped.
    return QString::fromUtf8(qvtest::readFile(m_journal)).split('\n', Qt::SkipEmptyParts);
}

QStringList SmtpPeerFixture::rcptLines() const
{
    QStringList lines;
    for (const QString &line : journal())
        if (line.startsWith("RCPT TO:"))
            lines << line;
    return lines;
}

QStringList SmtpPeerFixture::deliveredMessages() const
{
    QStringList paths;
    // Only files matching *.eml count, sorted by file name.
    for (const QString &name : QDir(m_mailDir).entryList({"*.eml"}, QDir::Files, QDir::Name))
        paths << QDir(m_mailDir).filePath(name);
    return paths;
}

int SmtpPeerFixture::deliveredTo(const QString &address) const
{
    return int(PeerMaildir::MailsTo(m_mailDir, address).size());
}

QString SmtpPeerFixture::saveAttachments(const QString &emlPath)
{
    // Each call gets a new numbered folder, attachments-1, attachments-2 and so on, so the saves
    // from several messages never mix.
    const QString folder = m_sandbox->path(QStringLiteral("attachments-%1").arg(++m_savedAttachments));
    QDir().mkpath(folder);
    QProcess run;
    run.start(QStringLiteral("/usr/bin/python3"),
              {qvtest::sourcePath(QStringLiteral("tests/peers/mail_inspect.py")), emlPath, folder});
    // A timeout or a nonzero exit fails the test, but the folder is returned anyway.
    EXPECT_TRUE(run.waitForFinished(30000) && run.exitCode() == 0) << run.readAllStandardError().constData();
    return folder + '/';
}

QJsonObject SmtpPeerFixture::envelope(int index) const
{
    // An index out of range gives an empty path, and so an empty object.
    QString path = deliveredMessages().value(index);
    path.replace(".eml", ".json");
    return QJsonDocument::fromJson(qvtest::readFile(path)).object();
}

QJsonObject SmtpPeerFixture::inspect(const QString &emlPath) const
{
    QProcess python;
    python.start("/usr/bin/python3", {qvtest::sourcePath("tests/peers/mail_inspect.py"), emlPath});
    // The result is not checked: a timeout or unreadable output parses to an empty object.
    python.waitForFinished(30000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

void SmtpPeerFixture::storePlainSmtpAccount(const QString &faxServer) { PlainSmtpAccount::Store(faxServer); }

void SmtpPeerFixture::startPeerForClient(const QString &faxServer, const QStringList &peerOptions)
{
    startPeer(peerOptions);
    // Stored after the peer starts, so that port() gives the port the peer actually listens on.
    PlainSmtpAccount::StoreForClient(faxServer, port());
}

void SmtpPeerFixture::useScanFolder()
{
    m_scan = m_sandbox->path("scan/");
    m_scanErrors = m_sandbox->path("scan-errors/");
    // Only the scan folder is created here; the error folder's path is passed on as it is.
    QDir().mkpath(m_scan);
    SetScanEngineEnabled(true);
    SetScanDir(m_scan);
    SetErrorDir(m_scanErrors);
}
