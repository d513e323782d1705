#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// The loopback end of the browser sign-in: a small HTTP listener on 127.0.0.1 that takes the
// provider's redirect. Only a redirect that returns the expected state hands its code on; every
// request gets a short HTML page.
class TOAuthRedirectListener : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 34000;
    // Connections held at once; a newer one closes the oldest, so a flood of idle connections
    // cannot use up the program's descriptors.
    static constexpr int MaxConnections = 16;
    // The machine setting of an administrator that names another port registered with the
    // providers.
    static constexpr const char *PortSettingName = "OAuthRedirectPort";

    explicit TOAuthRedirectListener(QObject *parent = nullptr);
    ~TOAuthRedirectListener() override;

    // Listens on 127.0.0.1 only; false with ErrorString() when the port is taken, which then
    // says who holds the port and how it can be freed.
    bool Listen(quint16 port = DefaultPort);
    void Close();
    bool IsListening() const { return m_server.isListening(); }
    QHostAddress Address() const { return m_server.serverAddress(); }
    quint16 Port() const { return m_server.serverPort(); }
    QString ErrorString() const { return m_error; }
    int ConnectionCount() const { return int(m_open.size()); }
    // The port of the machine setting PortSettingName, DefaultPort when it is not set or no port.
    static quint16 RegisteredPort();
    // What the sign-in window says when `port` is taken: by whom, and who can free it.
    static QString PortTakenText(quint16 port);

    // The state the next redirect must carry; an empty state accepts nothing.
    void SetExpectedState(const QString &state) { m_expectedState = state; }

    // The HTML answer: title and a heading.
    static QByteArray ReplyPage(const QString &title, const QString &heading);

    // What the bytes received on one connection ask for.
    struct TRequest
    {
        enum class TKind {
            Incomplete,    // the head has not ended yet
            TooLong,       // no head ends within the limit: the connection is dropped
            Malformed,     // not a GET request line
            NoRedirect,    // neither a code nor an error: an icon or another resource
            StateRejected, // the state is missing or not the expected one
            Error,         // the provider reports an error
            Code           // the provider hands over a code
        };
        TKind Kind = TKind::Incomplete;
        QString Code;
        QString Error;
        QString Description;
    };
    static TRequest ReadRequest(const QByteArray &received, const QString &expectedState);

signals:
    // A redirect with the expected state and a code.
    void CodeReceived(const QString &code);
    // A redirect with the expected state that reports an error ("error", "error_description").
    void ErrorReceived(const QString &error, const QString &description);
    // A redirect whose state is missing or wrong; its code is thrown away.
    void StateRejected();

private:
    void OnNewConnection();
    void Drop(QTcpSocket *socket);
    void OnReadyRead(QTcpSocket *socket);
    void Answer(QTcpSocket *socket, int status, const QByteArray &page);

    QTcpServer m_server;
    QString m_expectedState;
    QHash<QTcpSocket *, QByteArray> m_pending;
    // Every connection still open, oldest first.
    QList<QTcpSocket *> m_open;
    QString m_error;
};
