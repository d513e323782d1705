#pragma once

#include "tests/common/PeerProcess.h"
#include "tests/common/ScopedState.h"
#include "tests/common/TestSupport.h"
#include "transports/smtp/TCPBlockSocket.h"

#include <QJsonObject>
#include <QSslCertificate>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

// An aiosmtpd peer per test with its own mail folder and command journal, and a test CA that the
// client trusts instead of the system's.
class SmtpPeerFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the SMTP peer with these options (see tests/peers/smtp_peer.py); TLS options get the
    // test certificate added.
    void startPeer(const QStringList &options);
    quint16 port() const { return m_peer->port(); }
    QStringList journal() const;
    // The "RCPT TO:" commands of the journal, in order.
    QStringList rcptLines() const;
    // Delivered messages, oldest first: paths of the .eml files.
    QStringList deliveredMessages() const;
    QJsonObject envelope(int index) const;
    // How many delivered messages went to this address.
    int deliveredTo(const QString &address) const;
    // The structure of a delivered message as Python's email package reads it.
    QJsonObject inspect(const QString &emlPath) const;
    // The attachments of a delivered message, saved into a folder of their own (with a slash).
    QString saveAttachments(const QString &emlPath);
    QString certFolder();
    // The client trusts the test CA until trustSystemCas() or the end of the test.
    void trustTestCa();
    void trustSystemCas();
    // Stores a plain SMTP account on the loopback host (no login, no TLS, no proxy) with a fixed
    // sender and this fax-server address; the port is set once the peer runs.
    void storePlainSmtpAccount(const QString &faxServer);
    // Starts the peer (with these options) and stores that account, on the peer's port, as the SMTP
    // transport of a client program that starts quietly (no splash, no autostart entry).
    void startPeerForClient(const QString &faxServer, const QStringList &peerOptions = {});
    // The client's scan engine watches the sandbox's scan folder `m_scan` and sets aside into its
    // error folder `m_scanErrors`.
    void useScanFolder();

    std::unique_ptr<qvtest::Sandbox> m_sandbox;
    std::unique_ptr<qvtest::PeerProcess> m_peer;
    QString m_mailDir;
    QString m_journal;
    QString m_certFolder;
    QString m_scan;
    QString m_scanErrors;
    int m_savedAttachments = 0;
    std::optional<qvtest::ScopedTrustedCas<TTCPBlockSocket>> m_trustedCas;
};
