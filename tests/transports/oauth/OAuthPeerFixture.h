#pragma once

#include "tests/common/PeerProcess.h"
#include "tests/common/TestSupport.h"

#include <QJsonObject>
#include <QList>
#include <gtest/gtest.h>

#include <memory>

// An HTTPS token/API stand-in per test (tests/peers/oauth_peer.py) with a certificate of a test
// CA that the OAuth clients trust instead of the system's, and the English texts loaded.
class OAuthPeerFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString base() const;
    // Replies by path: {"/path": {"status": 200, "body": "..."}} or a list served in turn.
    void setReplies(const QJsonObject &replies) const;
    static QJsonObject reply(int status, const QByteArray &body);
    // Requests the peer received, oldest first.
    QList<QJsonObject> requests() const;
    // Starts tinyproxy on loopback, with a Basic login when given; its port.
    quint16 startTinyproxy(const QStringList &login = {});

    std::unique_ptr<qvtest::Sandbox> m_sandbox;
    std::unique_ptr<qvtest::PeerProcess> m_peer;
    std::unique_ptr<qvtest::PeerProcess> m_proxy;
    QString m_certFolder;
};
