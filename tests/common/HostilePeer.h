#pragma once

#include "tests/common/PeerProcess.h"

#include "tests/common/TestSupport.h"

#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qvtest {

// tests/peers/hostile_http_peer.py in a folder of its own: redirects, endless or trickling
// bodies, authentication challenges, and a record of every request it saw.
class HostilePeer
{
public:
    // certFolder holds ca.pem, server.pem and server.key (makeTestCertificates); plain serves HTTP.
    bool start(const QString &folder, const QString &certFolder, bool plain = false);
    void configure(const QJsonObject &config) const;
    QList<QJsonObject> requests() const;
    // https://127.0.0.1:<port> (http:// when plain), with the path appended.
    QString url(const QString &path = QString()) const;
    // A second name for the same machine, so a redirect leaves the host as well as the port.
    QString urlByName(const QString &path = QString()) const;

private:
    PeerProcess m_process;
    QString m_folder;
    bool m_plain = false;
};

// Two hostile peers behind certificates of one test CA, in a sandbox: the first misbehaves, the
// second is where a redirect of the first points and must see nothing.
class HostilePeersFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString caFile() const { return m_sandbox->path("certs/ca.pem"); }
    QList<QSslCertificate> authorities() const { return QSslCertificate::fromPath(caFile()); }
    // The first peer answers every request with this redirect to path on the second peer,
    // addressed by name (another host and port).
    void redirectToSecond(int status, const QString &path) const;

    std::unique_ptr<Sandbox> m_sandbox;
    HostilePeer m_first;
    HostilePeer m_second;
};

// The most memory this process held while the function ran, sampled every few milliseconds: the
// live heap under AddressSanitizer (whose quarantine keeps freed blocks resident), else the
// resident set.
qint64 peakMemoryDuring(const std::function<void()> &work);

} // namespace qvtest
