/*
 * Receives the browser's sign-in redirect on a loopback port. Listen binds to the local address;
 * each accepted socket gets a buffer in m_pending, a place in m_open, a timer and handlers, and
 * OnReadyRead passes the growing buffer to ReadRequest until a full request head arrives. Answer
 * writes one HTML reply and closes the socket, and the outcome is signalled as a code, a provider
 * error or a rejected state. A code is accepted once per expected state; Drop removes a socket
 * from both collections and aborts it.
 */
#include "transports/oauth/OAuthRedirectListener.h"

#include "commons_clients/settings/SettingsStore.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "platform/system/PortHolder.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <unistd.h>

namespace {

// A redirect line is short; anything longer is not one.
constexpr qsizetype MaxRequestHead = 16 * 1024;
// How long a connection may take to send a full request head before the timer drops it.
constexpr int RequestTimeoutMs = 10000;
constexpr int kPortTakenByYouText = 90450;
constexpr int kPortTakenByUserText = 90451;
constexpr int kPortTakenText = 90452;

} // namespace

TOAuthRedirectListener::TOAuthRedirectListener(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TOAuthRedirectListener::OnNewConnection);
}

TOAuthRedirectListener::~TOAuthRedirectListener() { Close(); }

bool TOAuthRedirectListener::Listen(quint16 port)
{
    // Listening already counts as success and keeps the current port.
    if (m_server.isListening())
        return true;
    m_error.clear();
    // Binds to the IPv4 loopback address only, so other machines cannot reach the listener.
    if (m_server.listen(QHostAddress::LocalHost, port))
        return true;
    // A port in use gets a text naming who holds it; any other failure uses Qt's own message.
    m_error =
        m_server.serverError() == QAbstractSocket::AddressInUseError ? PortTakenText(port) : m_server.errorString();
    return false;
}

quint16 TOAuthRedirectListener::RegisteredPort()
{
    const qint32 port =
        ClientRegValueInteger(QLatin1String(PortSettingName), DefaultPort, ssMain, /* machineOnly */ true);
    // Values outside 1..65535, such as 0 or 70000, fall back to DefaultPort.
    return port > 0 && port <= 65535 ? quint16(port) : DefaultPort;
}

QString TOAuthRedirectListener::PortTakenText(quint16 port)
{
    const std::optional<uid_t> holder = PortHolder::ListeningUser(port);
    const QString number = QString::number(port);
    // Three cases: the port is held by the current effective user, by another user PortHolder can
    // name, or by nobody it can name.
    if (holder && *holder == ::geteuid())
        return FormatText(GetLanguageText(kPortTakenByYouText), {number, QLatin1String(PortSettingName)});
    if (holder)
        return FormatText(GetLanguageText(kPortTakenByUserText),
                          {number, PortHolder::UserName(*holder), QLatin1String(PortSettingName)});
    return FormatText(GetLanguageText(kPortTakenText), {number, QLatin1String(PortSettingName)});
}

void TOAuthRedirectListener::Close()
{
    m_server.close();
    // Iterates a copy, because Drop removes entries from m_open.
    const QList<QTcpSocket *> sockets = m_open;
    for (QTcpSocket *socket : sockets)
        Drop(socket);
}

void TOAuthRedirectListener::Drop(QTcpSocket *socket)
{
    m_pending.remove(socket);
    m_open.removeOne(socket);
    // Cutting the listener's handlers first keeps a disconnected signal from abort from running
    // the cleanup lambda a second time.
    socket->disconnect(this);
    socket->abort();
    // deleteLater, since this may run inside one of the socket's own signal handlers.
    socket->deleteLater();
}

void TOAuthRedirectListener::OnNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_pending.insert(socket, QByteArray());
        m_open.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            m_open.removeOne(socket);
            socket->deleteLater();
        });
        // The socket owns the timer, so the timer ends with it; it drops only sockets still
        // waiting for a complete request, not those already answered.
        QTimer::singleShot(RequestTimeoutMs, socket, [this, socket] {
            if (m_pending.contains(socket))
                Drop(socket);
        });
        // Beyond MaxConnections the oldest connections are dropped first, so a new one always gets
        // a place.
        while (m_open.size() > MaxConnections)
            Drop(m_open.first());
    }
}

QByteArray TOAuthRedirectListener::ReplyPage(const QString &title, const QString &heading)
{
    // Both texts are HTML-escaped before they go into the page.
    return (QStringLiteral("<html><head><title>") + title.toHtmlEscaped() +
            QStringLiteral("</title></head><body><h1>") + heading.toHtmlEscaped() + QStringLiteral("</h1><br/>") +
            title.toHtmlEscaped() + QStringLiteral("</body></html>"))
        .toUtf8();
}

void TOAuthRedirectListener::Answer(QTcpSocket *socket, int status, const QByteArray &page)
{
    m_pending.remove(socket);
    // Content-Length and Connection: close let the browser finish the page as the socket closes;
    // no-store keeps it out of the cache.
    const QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Bad Request") +
        "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(page.size()) +
        "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n";
    socket->write(head + page);
    socket->disconnectFromHost();
}

TOAuthRedirectListener::TRequest TOAuthRedirectListener::ReadRequest(const QByteArray &received,
                                                                     const QString &expectedState)
{
    using TKind = TRequest::TKind;
    TRequest request;
    // The request line is read only once the blank line ending the head has arrived.
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // Without a blank line, more than MaxRequestHead bytes, e.g. 16385, is too long; anything
        // shorter waits for more data.
        request.Kind = received.size() > MaxRequestHead ? TKind::TooLong : TKind::Incomplete;
        return request;
    }
    const QList<QByteArray> requestLine = received.left(received.indexOf("\r\n")).split(' ');
    // The request line must be exactly method, target and version, and only GET is accepted.
    if (requestLine.size() != 3 || requestLine[0] != "GET") {
        request.Kind = TKind::Malformed;
        return request;
    }
    const QUrlQuery query(QUrl(QString::fromLatin1(requestLine[1])));
    const bool hasCode = query.hasQueryItem(QStringLiteral("code"));
    const bool hasError = query.hasQueryItem(QStringLiteral("error"));
    // A request with neither code nor error, such as "GET / HTTP/1.1", is no redirect and leaves
    // the expected state untouched.
    if (!hasCode && !hasError) {
        request.Kind = TKind::NoRedirect;
        return request;
    }
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // The state is checked before the error too, so no outcome is reported for a redirect of
    // another sign-in; with no expected state, as after a code was taken, every redirect is
    // rejected.
    if (expectedState.isEmpty() || state != expectedState) {
        request.Kind = TKind::StateRejected;
        return request;
    }
    if (hasError) {
        request.Kind = TKind::Error;
        request.Error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
        request.Description = query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
        return request;
    }
    request.Kind = TKind::Code;
    request.Code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed();
    return request;
}

void TOAuthRedirectListener::OnReadyRead(QTcpSocket *socket)
{
    using TKind = TRequest::TKind;
    auto pending = m_pending.find(socket);
    // Sockets already answered or dropped have no buffer and are ignored.
    if (pending == m_pending.end())
        return;
    pending->append(socket->readAll());
    const TRequest request = ReadRequest(*pending, m_expectedState);
    if (request.Kind == TKind::Incomplete)
        return;
    // A too-long head gets no reply at all; the socket is aborted.
    if (request.Kind == TKind::TooLong) {
        m_pending.remove(socket);
        socket->abort();
        return;
    }
    const QString title = GetLanguageText(489);
    const QByteArray failedPage = ReplyPage(title, GetLanguageText(487));
    switch (request.Kind) {
    case TKind::Incomplete:
    case TKind::TooLong:
        break;
    case TKind::Malformed:
        Answer(socket, 400, failedPage);
        break;
    case TKind::NoRedirect:
        Answer(socket, 404, failedPage);
        break;
    // A wrong state is answered but the expected state is kept, so the right redirect can still
    // arrive.
    case TKind::StateRejected:
        Answer(socket, 400, failedPage);
        emit StateRejected();
        break;
    case TKind::Error:
        // A provider error is answered with 200, and the error and its description go out with the
        // signal.
        Answer(socket, 200, failedPage);
        emit ErrorReceived(request.Error, request.Description);
        break;
    case TKind::Code:
        // One code per state: a replayed redirect is refused.
        m_expectedState.clear();
        Answer(socket, 200, ReplyPage(title, GetLanguageText(488)));
        emit CodeReceived(request.Code);
        break;
    }
}
