/*
 * Tests SMTP logins sent through an HTTP CONNECT tunnel to a STARTTLS peer. One proxy script uses
 * Basic authentication, and a scripted proxy logs each NTLM step. SetUp starts the peer, trusts
 * the test CA and aims the client at it with AutoTLS. Each test then starts a proxy, and
 * aimAtProxy points the client's tunnel fields on client.Sock at it. Clearing the tunnel address
 * and port sends the next login directly. proxyLog reads back the steps the NTLM proxy wrote.
 */
#include "tests/common/SmtpPeerFixture.h"
#include "transports/smtp/SMTPSend.h"
#include "transports/smtp/SmtpHelpers.h"

#include <QDir>

// SMTP through an HTTP CONNECT tunnel: tinyproxy for Basic, a scripted proxy for NTLM.
class ProxyTunnelTest : public SmtpPeerFixture
{
protected:
    void SetUp() override
    {
        SmtpPeerFixture::SetUp();
        startPeer({"--tls", "starttls"});
        trustTestCa();
        client.TargetHost = "127.0.0.1";
        client.TargetPort = QString::number(port());
        client.AutoTLS = true;
        // Both the SMTP timeout and the tunnel handshake timeout are 15 seconds, so a stalled
        // proxy fails the test rather than hanging it.
        client.SetTimeout(15000);
        client.Sock.FHTTPTunnelTimeout = 15000;
        m_proxyLog = m_sandbox->path("proxy.log");
    }

    void startTinyproxy(const QStringList &credentials)
    {
        const QString folder = m_sandbox->path("tinyproxy");
        QDir().mkpath(folder);
        // An empty credentials list starts the proxy without authentication, as
        // OpenProxyNeedsNoAuthentication relies on.
        ASSERT_TRUE(m_proxy->startPython("tinyproxy_peer.py", QStringList{folder} + credentials));
        aimAtProxy();
    }

    void startNtlmProxy(const QStringList &options)
    {
        // --log makes the proxy write its steps to m_proxyLog, which proxyLog reads.
        ASSERT_TRUE(m_proxy->startPython("ntlm_proxy.py", options + QStringList{"--log", m_proxyLog}));
        aimAtProxy();
    }

    void aimAtProxy()
    {
        client.Sock.FHTTPTunnelIP = "127.0.0.1";
        client.Sock.FHTTPTunnelPort = QString::number(m_proxy->port());
    }

    QStringList proxyLog() const
    {
        // Empty lines are dropped, so a trailing newline adds no empty step.
        return QString::fromUtf8(qvtest::readFile(m_proxyLog)).split('\n', Qt::SkipEmptyParts);
    }

    TSMTPSend client;
    // Held by pointer so NtlmProxyAttempts can replace it with a fresh process for each case.
    std::unique_ptr<qvtest::PeerProcess> m_proxy = std::make_unique<qvtest::PeerProcess>();
    QString m_proxyLog;
};

TEST_F(ProxyTunnelTest, BasicThroughTinyproxyWithVerifiedStartTls)
{
    startTinyproxy({"proxyuser", "proxypass"});
    client.Sock.FHTTPTunnelUser = "proxyuser";
    client.Sock.FHTTPTunnelPass = "proxypass";
    ASSERT_TRUE(client.Login());
    // The session must really have used the tunnel, with STARTTLS done inside it.
    EXPECT_TRUE(client.Sock.FHTTPTunnel);
    EXPECT_TRUE(client.Sock.IsEncrypted());
    // The tunnel's remote port must be the SMTP peer's port.
    EXPECT_EQ(client.Sock.FHTTPTunnelRemotePort, QString::number(port()));
    EXPECT_TRUE(SmtpSendEnvelope(client, "s@example.test", "r@example.test", "Subject: via proxy\r\n\r\nx\r\n"));
    client.Logout();
    EXPECT_TRUE(journal().contains("STARTTLS"));
    EXPECT_EQ(deliveredMessages().size(), 1);
}

TEST_F(ProxyTunnelTest, WrongProxyPasswordFailsWithTunnelError)
{
    startTinyproxy({"proxyuser", "proxypass"});
    client.Sock.FHTTPTunnelUser = "proxyuser";
    client.Sock.FHTTPTunnelPass = "wrong";
    EXPECT_FALSE(client.Login());
    EXPECT_EQ(client.Sock.LastError(), TTCPBlockSocket::TunnelError);
    // The peer's journal stays empty: nothing reached the SMTP server.
    EXPECT_TRUE(journal().isEmpty());
    // The proxy's own status line tells why (tinyproxy answers 401); the password is never repeated.
    const QString failure = client.FailureForLog();
    EXPECT_TRUE(failure.contains("proxy tunnel refused: HTTP/1.0 401")) << failure.toStdString();
    EXPECT_FALSE(failure.contains("wrong"));
}

TEST_F(ProxyTunnelTest, NoPasswordInClearToTheLoopbackOfAProxy)
{
    // A plain server offering only mechanisms that carry the password, reached through a proxy
    // on another address: 127.0.0.1 there is the proxy's own loopback, not this machine's.
    SmtpPeerFixture::TearDown();
    // The fixture restarts the peer with password-only mechanisms and no TLS option. The client
    // keeps the fields ProxyTunnelTest::SetUp gave it, so only the port is renewed.
    SmtpPeerFixture::SetUp();
    startPeer({"--mechanisms", "PLAIN,LOGIN", "--user", "u", "--password", "pw"});
    client.TargetPort = QString::number(port());
    client.UserName = "u";
    client.Password = "pw";
    const QString folder = m_sandbox->path("tinyproxy");
    QDir().mkpath(folder);
    ASSERT_TRUE(m_proxy->startPython("tinyproxy_peer.py", {"--listen", "127.0.0.2", folder}));
    client.Sock.FHTTPTunnelIP = "127.0.0.2";
    client.Sock.FHTTPTunnelPort = QString::number(m_proxy->port());

    EXPECT_FALSE(client.Login());
    // RefusedInClear shows that the client itself declined to send the password.
    EXPECT_TRUE(client.RefusedInClear);
    const QString failure = client.FailureForLog();
    EXPECT_TRUE(failure.contains("refused by the client")) << failure.toStdString();
    client.Logout();
    // The session reached the server, so the journal is not empty, but no AUTH command may appear
    // in it.
    ASSERT_FALSE(journal().isEmpty());
    for (const QString &line : journal())
        EXPECT_FALSE(line.startsWith("AUTH")) << line.toStdString();

    // Directly to this machine's loopback the server may have PLAIN.
    client.Sock.FHTTPTunnelIP.clear();
    client.Sock.FHTTPTunnelPort.clear();
    EXPECT_TRUE(client.Login());
    EXPECT_FALSE(client.RefusedInClear);
    client.Logout();
}

TEST_F(ProxyTunnelTest, OpenProxyNeedsNoAuthentication)
{
    startTinyproxy({});
    EXPECT_TRUE(client.Login());
    EXPECT_TRUE(client.Sock.FHTTPTunnel);
    client.Logout();

    // The certificate is checked through the tunnel too.
    trustSystemCas();
    // With only system CAs trusted, the peer's test certificate fails verification inside the
    // tunnel, so the login fails and the socket stays unencrypted.
    EXPECT_FALSE(client.Login());
    EXPECT_FALSE(client.Sock.IsEncrypted());
}

TEST_F(ProxyTunnelTest, NtlmProxyAttempts)
{
    // steps are the proxy's log lines: a probe, then one negotiate and authenticate round per NTLM
    // version. When every round is refused, the client tries versions 3, 2 and 1 and then gives
    // up. With NTLM and Basic both offered, Basic, listed last, is used.
    const struct
    {
        const char *name;
        QStringList proxy;
        QString user, password;
        bool loggedIn;
        QStringList steps;
    } cases[] = {
        {"NTLM on the first attempt",
         {"--user", "Domain\\User", "--password", "pw"},
         "Domain\\User",
         "pw",
         true,
         {"probe", "negotiate v3", "authenticate ok", "tunnel"}},
        {"a proxy that closes after its challenge",
         {"--user", "User", "--password", "pw", "--close-after-challenge"},
         "User",
         "pw",
         true,
         {"probe", "negotiate v3", "authenticate ok", "tunnel"}},
        {"three refused attempts, versions 3, 2, 1",
         {"--user", "User", "--password", "pw", "--reject-all"},
         "User",
         "pw",
         false,
         {"probe", "negotiate v3", "authenticate fail", "negotiate v2", "authenticate fail", "negotiate v1",
          "authenticate fail"}},
        {"the last scheme offered wins",
         {"--user", "User", "--password", "pw", "--schemes", "NTLM,Basic"},
         "User",
         "pw",
         true,
         {"probe", "basic ok", "tunnel"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed and a new proxy started per case so each case's steps stay apart.
        QFile::remove(m_proxyLog);
        m_proxy = std::make_unique<qvtest::PeerProcess>();
        startNtlmProxy(c.proxy);
        client.Sock.FHTTPTunnelUser = c.user;
        client.Sock.FHTTPTunnelPass = c.password;
        EXPECT_EQ(client.Login(), c.loggedIn);
        if (!c.loggedIn) {
            // A refused tunnel is reported as TunnelError on the socket.
            EXPECT_EQ(client.Sock.LastError(), TTCPBlockSocket::TunnelError);
        }
        client.Logout();
        EXPECT_EQ(proxyLog(), c.steps) << proxyLog().join(" | ").toStdString();
    }
}
