#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qvtest {

// A test peer program that prints "PORT <n>" once it listens; stopped when the object goes.
class PeerProcess
{
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // Starts a Python peer of tests/peers with /usr/bin/python3; false when it reports no port.
    bool startPython(const QString &script, const QStringList &arguments);
    void stop();
    quint16 port() const { return m_port; }
    QString output() const { return m_output; }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_output;
};

// A CA and a server certificate for 127.0.0.1 and localhost (or the names given), made with the
// openssl program in the folder. Files: ca.pem, server.pem, server.key.
bool makeTestCertificates(const QString &folder, const QStringList &serverNames = {"127.0.0.1", "localhost"});
// Issues server.pem of such a folder again, for the same names and key, valid only in January 2020.
bool makeExpiredServerCertificate(const QString &folder);

// An IPv4 address of this machine other than the loopback; empty when it has none.
QString nonLoopbackAddress();

} // namespace qvtest
