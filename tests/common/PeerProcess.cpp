/*
 * Starts a Python test peer and waits until it prints the port it listens on, and stops it with
 * terminate, then kill. The rest builds throwaway TLS material with the openssl program: a CA, a
 * server certificate for given names, and an already expired reissue of that certificate.
 * nonLoopbackAddress gives a reachable address other than loopback.
 */
#include "tests/common/PeerProcess.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>

namespace qvtest {

PeerProcess::~PeerProcess() { stop(); }

bool PeerProcess::startPython(const QString &script, const QStringList &arguments)
{
    // Separate channels keep standard error out of the text searched for the port; standard error
    // is appended to the output only when no port arrives.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{sourcePath(QStringLiteral("tests/peers/") + script)} + arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    static const QRegularExpression portLine(QStringLiteral("PORT (\\d+)"));
    // Output accumulates across reads because "PORT <n>" may arrive split over several chunks.
    // Each read waits up to 20 s.
    while (m_port == 0) {
        if (!m_process.waitForReadyRead(20000)) {
            m_output += QString::fromUtf8(m_process.readAllStandardError());
            return false;
        }
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        const auto match = portLine.match(m_output);
        if (match.hasMatch())
            m_port = quint16(match.captured(1).toUInt());
    }
    return true;
}

void PeerProcess::stop()
{
    // Does nothing when the peer never started or has already stopped, so the destructor may
    // follow an explicit stop.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

namespace {

bool runOpenssl(const QString &folder, const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // True only when openssl finishes within 30 s with a normal exit and code 0.
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

} // namespace

bool makeTestCertificates(const QString &folder, const QStringList &serverNames)
{
    QStringList alt;
    for (const QString &name : serverNames)
        alt << (QHostAddress(name).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + name;
    writeFile(QDir(folder).filePath(QStringLiteral("ext.cnf")),
              "subjectAltName=" + alt.join(QLatin1Char(',')).toUtf8() + "\nbasicConstraints=CA:FALSE\n");
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // Three steps in order, stopping at the first failure: a self-signed CA, a server key with a
    // request whose CN is the first name, and the CA signing that request with the subjectAltName
    // extension. Both certificates are valid for two days.
    return runOpenssl(folder, QStringList{"req", "-x509"} + ec +
                                  QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                              "/CN=Quorvane Test CA"}) &&
           runOpenssl(folder, QStringList{"req"} + ec +
                                  QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                              "/CN=" + serverNames.value(0)}) &&
           runOpenssl(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                               "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"});
}

// Needs ca.pem, ca.key, server.csr and ext.cnf from an earlier makeTestCertificates in this
// folder.
bool makeExpiredServerCertificate(const QString &folder)
{
    // "openssl x509" sets the start to now; "openssl ca" takes any dates.
    writeFile(QDir(folder).filePath(QStringLiteral("ca.cnf")),
              "[ca]\ndefault_ca = test\n[test]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
              "default_md = sha256\npolicy = any\n[any]\ncommonName = supplied\n");
    // openssl ca needs an index file and a serial file; the index starts empty and the serial
    // starts at 1000.
    writeFile(QDir(folder).filePath(QStringLiteral("index.txt")), {});
    writeFile(QDir(folder).filePath(QStringLiteral("serial")), "1000\n");
    // Removed first so that a failed reissue cannot leave the valid certificate in place.
    QFile::remove(QDir(folder).filePath(QStringLiteral("server.pem")));
    return runOpenssl(folder, {"ca", "-config", "ca.cnf", "-batch", "-notext", "-cert", "ca.pem", "-keyfile", "ca.key",
                               "-in", "server.csr", "-out", "server.pem", "-startdate", "20200101000000Z", "-enddate",
                               "20200131000000Z", "-extfile", "ext.cnf"});
}

QString nonLoopbackAddress()
{
    // Returns the first IPv4 non-loopback address in the order the interfaces list them.
    for (const QHostAddress &candidate : QNetworkInterface::allAddresses())
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol && !candidate.isLoopback())
            return candidate.toString();
    return {};
}

} // namespace qvtest
