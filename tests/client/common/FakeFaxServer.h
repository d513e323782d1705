#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts tests/peers/fake_fax_server.py on a free port with a reply folder and reads back the
// command lines it received.
class FakeFaxServer
{
public:
    explicit FakeFaxServer(const QString &replyFolder, const QStringList &extraArguments = {});
    ~FakeFaxServer();

    bool IsRunning() const { return m_port > 0; }
    int Port() const { return m_port; }
    QString Host() const { return QStringLiteral("127.0.0.1"); }

    // The lines received so far; waits (up to a few seconds) until at least `count` arrived,
    // since commands without a reply may be recorded after the client has already returned.
    QStringList Received(int count = 0) const;

    // Writes a reply file below the reply folder (e.g. "GETTEMPLATEXML", "GETTEMPLATE/a.rtf").
    void SetReply(const QString &relative, const QByteArray &content) const;

private:
    QString m_replies;
    QString m_record;
    QProcess m_process;
    int m_port = 0;
};

// A port on which nothing listens.
int ClosedPort();
