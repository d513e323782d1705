#pragma once

#include "tests/common/PeerProcess.h"
#include "tests/common/TestSupport.h"

#include <QJsonObject>
#include <QList>
#include <gtest/gtest.h>

#include <memory>

class TEWSConnection;

// The message of the EEWSHttpError a connection check throws; empty when it throws none.
QString CheckFailure(TEWSConnection &connection);

// A fake EWS endpoint per test (tests/peers/ews_peer.py) behind a certificate of a test CA, the
// English texts loaded, and the sandboxed settings.
class EwsPeerFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString url() const;
    QString caFile() const { return m_certFolder + "/ca.pem"; }
    // config.json of the peer: auth, major, contacts, replies.
    void configure(const QJsonObject &config) const;
    // The same with Basic authentication of fax@example.org, password "secret".
    void configureBasicAuth(QJsonObject config = {}) const;
    // Requests the peer answered, oldest first; each with operation, headers and body.
    QList<QJsonObject> requests() const;
    // One JSON object per line of a peer's log.
    static QList<QJsonObject> readLines(const QString &path);
    QStringList operations() const;
    QList<QJsonObject> refused() const;
    QString workPath(const QString &relative) const { return m_sandbox->path("peer/" + relative); }

    std::unique_ptr<qvtest::Sandbox> m_sandbox;
    std::unique_ptr<qvtest::PeerProcess> m_peer;
    QString m_certFolder;
};
