#pragma once

#include "tests/common/SmtpPeerFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Readable failure messages for the Qt strings the tests compare.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '{' << list.join(QStringLiteral(" | ")).toStdString() << '}';
}

// The Google side of the Gmail transport on loopback with TLS: the contacts feed
// (google_feed_peer.py), the token endpoint (oauth_peer.py) and aiosmtpd with XOAUTH2 started by
// startSmtp. All three present certificates of one test CA that the clients trust.
class GooglePeerFixture : public SmtpPeerFixture
{
protected:
    static constexpr const char *Login = "fax.user@example.test";
    static constexpr const char *Token = "at-1";

    void SetUp() override;
    void TearDown() override;

    // aiosmtpd with implicit TLS that accepts XOAUTH2 of Login with this token in its exact form.
    void startSmtp(const QString &token = Token, const QStringList &more = {});

    QString feedBase() const;
    // The account's feed: group and contact entries (XML), served pageSize a page.
    void setFeed(const QStringList &groups, const QStringList &contacts, int pageSize = 2,
                 const QJsonObject &extra = {}) const;
    QList<QJsonObject> feedRequests() const;
    // Token endpoint replies by path, as oauth_peer.py reads them; a slow endpoint answers after
    // the delay.
    void setTokenReply(int status, const QByteArray &body, double delaySeconds = 0) const;
    QList<QJsonObject> tokenRequests() const;

    // tinyproxy on loopback with a Basic login; its port.
    quint16 startTinyproxy(const QString &user, const QString &password);

    static QString groupEntry(const QString &id, const QString &title);
    // A contact with these inner elements (e-mails, phones, memberships ...).
    static QString contactEntry(const QString &id, const QString &title, const QString &inner);
    static QString membership(const QString &groupId);

    std::unique_ptr<qvtest::PeerProcess> m_feed;
    std::unique_ptr<qvtest::PeerProcess> m_token;
    std::unique_ptr<qvtest::PeerProcess> m_proxy;
    QString m_feedFolder;
    QString m_tokenFolder;
};
