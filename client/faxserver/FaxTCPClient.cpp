/*
 * Talks to the fax server over TCP, with one connection per command. TServerConnection connects,
 * reads the greeting line and writes one '|'-separated command line; for commands with a reply, it
 * stores everything up to the server's close into a sink. Each step is bounded by the timeouts in
 * g_timeouts. The public functions run that exchange inside EventServingWait::Run and send bare
 * commands, fetch replies into files through QSaveFile or into strings, or refresh the template
 * folder. The last failure's text is kept under a mutex for LastFailure and the unreachable-server
 * messages.
 */
#include "client/faxserver/FaxTCPClient.h"

#include "client/faxserver/ClientLog.h"
#include "client/faxserver/FaxServerEnvironment.h"
#include "commons_clients/records/ClientDataPacket.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/texts/DateTimeNumber.h"
#include "transports/core/ConnectionFailureText.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QTcpSocket>

#include <cerrno>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Read by each TServerConnection as it opens and waits; SetTimeouts replaces the values for later
// exchanges.
TFaxTCPClient::TTimeouts g_timeouts;

// A greeting is one short line; a peer that sends more without a line end is not a fax server.
constexpr qint64 kMaxGreetingBytes = 64 * 1024;
// A reply is read in pieces of this size.
constexpr qsizetype kReceivePieceBytes = 64 * 1024;

// The template list is downloaded under the _NEW name and renamed over the old list only after the
// refresh loop.
const QString kTemplateList = QStringLiteral("FaxTemplates.xml");
const QString kNewTemplateList = QStringLiteral("FaxTemplates_NEW.xml");

// How much of the server's last line a log message repeats.
constexpr qsizetype kLoggedReplyChars = 200;

// Why the last exchange failed, for the person: the server and the connection's words. Refreshes
// run beside the GUI thread, which reads it.
QMutex g_failureLock;
QString g_lastFailure;

void setLastFailure(const QString &failure)
{
    const QMutexLocker lock(&g_failureLock);
    g_lastFailure = failure;
}

// One connection for one command. A failed step is logged with the server's last line, so a
// user running the client from a terminal sees why.
class TServerConnection
{
public:
    // wData means bytes can be read; wClosed means the peer closed or the socket is no longer
    // connected; wFailed means a time-out or an error.
    enum TWait { wData, wClosed, wFailed };

    // Connects and reads the greeting line.
    bool Open(const QString &host, int port, QString &greeting)
    {
        // An empty host or a port outside 1..65535 fails before LastFailure is cleared, so an
        // earlier reason stays.
        if (host.trimmed().isEmpty() || port <= 0 || port > 65535)
            return false;
        m_peer = host.trimmed() + QLatin1Char(':') + QString::number(port);
        setLastFailure(QString());
        // The exchange deadline starts before connecting. The greeting, send and receive waits are
        // capped by it through Earlier(), while the connect wait uses ConnectMs alone.
        m_exchange.setRemainingTime(g_timeouts.ReplyMs);
        m_socket.connectToHost(host.trimmed(), quint16(port));
        m_cancellable.Watch(m_socket.socketDescriptor());
        if (!m_socket.waitForConnected(g_timeouts.ConnectMs))
            return Fail("connecting");
        // The watch is set again with the descriptor the connected socket reports.
        m_cancellable.Watch(m_socket.socketDescriptor());
        const QDeadlineTimer deadline = Earlier(QDeadlineTimer(g_timeouts.GreetingMs));
        while (!m_socket.canReadLine()) {
            // A peer that sends more than 64 KiB without a '\n' fails here instead of filling
            // memory.
            if (m_socket.bytesAvailable() > kMaxGreetingBytes)
                return Fail("reading the greeting (no line end)");
            // What has come holds no line end yet: only more bytes (or the close) can change that.
            const TWait w = WaitForData(deadline, true);
            if (w == wFailed)
                return Fail("reading the greeting", WaitFailure());
            // After a close, whatever arrived without a line end is taken as the greeting below.
            if (w == wClosed)
                break;
        }
        const QByteArray line = m_socket.canReadLine() ? m_socket.readLine(kMaxGreetingBytes) : m_socket.readAll();
        // A peer that closed without sending anything gives an empty line and fails.
        if (line.isEmpty())
            return Fail("reading the greeting");
        greeting = QString::fromUtf8(line);
        Remember(line);
        return true;
    }

    bool IsOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    bool WriteLine(const QString &command)
    {
        // Each command ends with CR LF.
        const QByteArray line = command.toUtf8() + "\r\n";
        // A short write counts as a failure. The loop then waits until every byte has been
        // written, each wait at most IdleMs and never past the exchange deadline.
        if (m_socket.write(line) != line.size())
            return Fail("sending the command");
        while (m_socket.bytesToWrite() > 0)
            if (m_exchange.hasExpired() ||
                !m_socket.waitForBytesWritten(int(Earlier(QDeadlineTimer(g_timeouts.IdleMs)).remainingTime())))
                return Fail("sending the command", WaitFailure());
        return true;
    }

    // Stores everything the server sends until it closes the connection in an orderly way: at
    // most `maxBytes`, and only until the exchange's deadline.
    bool ReceiveUntilClosed(QIODevice &sink, qint64 maxBytes, bool *tooLong = nullptr)
    {
        qint64 received = 0;
        // One buffer for every piece: a read into a new array takes memory for all it may return
        // (up to the cap) before it reads.
        QByteArray piece(kReceivePieceBytes, Qt::Uninitialized);
        for (;;) {
            if (m_exchange.hasExpired())
                return Fail("receiving the reply", WaitFailure());
            const qint64 got =
                qMax<qint64>(0, m_socket.read(piece.data(), qMin(maxBytes - received + 1, qint64(piece.size()))));
            // fromRawData wraps the buffer without copying, so data stays valid only until the
            // next read into piece.
            const QByteArray data = QByteArray::fromRawData(piece.constData(), qsizetype(got));
            received += got;
            // Each piece goes through Remember, so a later failure logs the server's most recent
            // text.
            Remember(data);
            if (received > maxBytes) {
                if (tooLong)
                    *tooLong = true;
                return Fail("receiving the reply",
                            {QStringLiteral("the reply is longer than %1 bytes").arg(maxBytes),
                             ConnectionFailureText::Text(ConnectionFailureText::kReplyTooLong, {maxBytes})});
            }
            // A short write by the sink fails the download.
            if (got > 0 && sink.write(data) != got)
                return Fail("storing the reply");
            // Bytes already buffered are read without waiting.
            if (m_socket.bytesAvailable() > 0)
                continue;
            const TWait w = WaitForData(Earlier(QDeadlineTimer(g_timeouts.IdleMs)));
            // Only a close with nothing left buffered ends successfully. A close with bytes still
            // buffered, or new data, goes round the loop again.
            if (w == wClosed && m_socket.bytesAvailable() == 0)
                return true;
            if (w == wFailed)
                return Fail("receiving the reply", WaitFailure());
        }
    }

    void Close()
    {
        // After a cancel, the watch is dropped and the socket aborted at once, with no orderly
        // disconnect.
        if (EventServingWait::Cancelled()) {
            m_cancellable.Watch(-1);
            m_socket.abort();
            return;
        }
        m_socket.disconnectFromHost();
        // An orderly close is waited for at most IdleMs; the abort after it releases the socket in
        // either case.
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.waitForDisconnected(g_timeouts.IdleMs);
        m_socket.abort();
    }

private:
    // Why a step failed: the words for the log, and those for the person in the program's language.
    struct TReason
    {
        QString log;
        QString person;
    };

    // A failed step without a reason of its own failed on the socket's error.
    bool Fail(const char *step) const { return Fail(step, SocketFailure()); }
    bool Fail(const char *step, const TReason &reason) const
    {
        // The person's text reads "host:port: reason". The log also repeats the server's last
        // line, or "(none)".
        setLastFailure(m_peer + QStringLiteral(": ") + reason.person);
        qCWarning(lcClient).noquote() << "fax server" << m_peer << step << "failed:" << reason.log
                                      << "- last line from the server:"
                                      << (m_lastLine.isEmpty() ? QStringLiteral("(none)") : m_lastLine);
        return false;
    }

    TReason SocketFailure() const
    {
        // Qt's raw error text goes to the log; the person gets the text ConnectionFailureText
        // makes from the same error.
        return {m_socket.errorString(),
                ConnectionFailureText::ForSocketError(m_socket.error(), m_socket.errorString())};
    }

    // The earlier of `wait` and the end of the whole exchange.
    QDeadlineTimer Earlier(const QDeadlineTimer &wait) const { return qMin(wait, m_exchange); }

    // Why a wait failed: the exchange's deadline, or the server's silence.
    TReason WaitFailure() const
    {
        // The exchange deadline is checked first, so a wait cut short by it reports the deadline.
        // A socket still connected otherwise means the server fell silent for a whole wait.
        if (m_exchange.hasExpired())
            return {QStringLiteral("the exchange took longer than %1 ms").arg(g_timeouts.ReplyMs),
                    ConnectionFailureText::Text(ConnectionFailureText::kNoAnswerInTime)};
        if (m_socket.state() == QAbstractSocket::ConnectedState)
            return {QStringLiteral("the server stopped answering"),
                    ConnectionFailureText::Text(ConnectionFailureText::kStoppedAnswering)};
        return SocketFailure();
    }

    // Keeps the last non-empty line of what the server sent.
    void Remember(QByteArrayView data)
    {
        // Whitespace-only data leaves the previous line in place.
        const QByteArrayView trimmed = data.trimmed();
        if (trimmed.isEmpty())
            return;
        // Only the start of the line is kept, so only that much is converted (a line may be megabytes).
        const QByteArrayView line = trimmed.sliced(trimmed.lastIndexOf('\n') + 1).trimmed();
        // At most 4 × 200 bytes are decoded, enough for 200 characters of up to four UTF-8 bytes
        // each; the result is then cut to 200 characters.
        m_lastLine = QString::fromUtf8(line.first(qMin(line.size(), qsizetype(4 * kLoggedReplyChars))))
                         .trimmed()
                         .left(kLoggedReplyChars);
    }

    // Qt reports a reset connection like an orderly close, so the kernel is asked first:
    // a zero-byte peek is the server's close, an error is a broken connection.
    // `more`: bytes beyond those already received are waited for.
    TWait WaitForData(const QDeadlineTimer &deadline, bool more = false)
    {
        // Without more, buffered bytes count as data at once. With more (the greeting loop), only
        // new bytes from the kernel do.
        if (!more && m_socket.bytesAvailable() > 0)
            return wData;
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return wClosed;
        const int fd = int(m_socket.socketDescriptor());
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // poll waits at most the time the deadline has left, or 0 once it has passed. EINTR
            // restarts it with the time then left.
            const int r = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return wFailed; // time-out or poll error
            char c;
            // One byte is peeked without taking it, so Qt still reads it below. A result of 0 is
            // an orderly close; -1 with EAGAIN is a wake-up without data.
            const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0)
                return wClosed;
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                    if (deadline.hasExpired())
                        return wFailed;
                    continue;
                }
                return wFailed;
            }
            // With data pending in the kernel, Qt reads it into its buffer. Waiting at least 1 ms
            // lets it do so even when the deadline has just run out.
            if (m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) ||
                m_socket.bytesAvailable() > 0)
                return wData;
            // If Qt got nothing, a socket still connected means a time-out; otherwise the peer has
            // gone.
            return m_socket.state() == QAbstractSocket::ConnectedState ? wFailed : wClosed;
        }
    }

    QTcpSocket m_socket;
    // Declared after the socket, so it ends first.
    EventServingWait::TCancellableSocket m_cancellable;
    // Deadline of the whole exchange, set in Open.
    QDeadlineTimer m_exchange;
    // "host:port", used in failure texts and logs.
    QString m_peer;
    // The first kLoggedReplyChars characters of the server's last non-blank line, for failure
    // logs.
    QString m_lastLine;
};

// Trims blanks and control characters at both ends, as the server's text replies need.
QString trimControl(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    // Every code unit up to U+0020 counts, so tabs, CR, LF and NUL go along with blanks; "\r\n
    // ready \r\n" becomes "ready".
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// Delay times go to the server in this fixed day.month.year hours:minutes form, whatever the
// user's locale.
QString formatDelay(const QDateTime &time) { return time.toString(QStringLiteral("dd.MM.yyyy HH:mm")); }

bool replaceFile(const QString &from, const QString &to)
{
    std::error_code ec;
    // On POSIX, std::filesystem::rename replaces an existing target; the names are converted with
    // Qt's file-name encoding.
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), ec);
    return !ec;
}

// A missing or unreadable date counts as earlier than every real one.
bool isLater(const QDateTime &a, const QDateTime &b)
{
    // An invalid a is never later; a valid a is later than an invalid b; otherwise the times are
    // compared.
    if (!a.isValid())
        return false;
    return !b.isValid() || a > b;
}

} // namespace

TFaxTCPClient::TTimeouts TFaxTCPClient::Timeouts() { return g_timeouts; }
void TFaxTCPClient::SetTimeouts(const TTimeouts &timeouts) { g_timeouts = timeouts; }

// Arguments are joined to the command word with '|'; ("GETORDERLOG", {"42"}) gives
// "GETORDERLOG|42". An argument holding '\r', '\n' or '|' makes the whole result empty, and the
// send and receive functions refuse an empty command.
QString TFaxTCPClient::BuildCommand(const QString &word, const QStringList &arguments)
{
    QString line = word;
    for (const QString &a : arguments) {
        if (a.contains(QLatin1Char('\r')) || a.contains(QLatin1Char('\n')) || a.contains(QLatin1Char('|')))
            return {};
        line += QLatin1Char('|') + a;
    }
    return line;
}

bool TFaxTCPClient::IsPlainFileName(const QString &name)
{
    // A plain name is one entry in the folder: not empty, not "." or "..", and free of '/', '\\'
    // and NUL.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool TFaxTCPClient::SendCommandToServer(const QString &command, const QString &host, int port)
{
    if (command.isEmpty())
        return false;
    // written means only that the whole command was written; no reply is read, so whether the
    // server accepted it is not known.
    bool written = false;
    // The connection is a local of the lambda, so it ends when the lambda returns.
    EventServingWait::Run([&] {
        TServerConnection connection;
        QString greeting;
        // IsOpen is checked after Open because a greeting read up to the server's close succeeds
        // even though the socket is no longer connected.
        if (!connection.Open(host, port, greeting) || !connection.IsOpen())
            return;
        written = connection.WriteLine(command);
        connection.Close();
    });
    return written;
}

bool TFaxTCPClient::ReceiveReply(const QString &command, QIODevice &sink, qint64 maxBytes, const QString &host,
                                 int port, bool *tooLong)
{
    if (command.isEmpty())
        return false;
    bool received = false;
    EventServingWait::Run([&] {
        TServerConnection connection;
        QString greeting;
        if (!connection.Open(host, port, greeting) || !connection.IsOpen() || !connection.WriteLine(command))
            return;
        // Close follows the receive whether it succeeded or not. After a failed open or write, the
        // connection is just destroyed.
        received = connection.ReceiveUntilClosed(sink, maxBytes, tooLong);
        connection.Close();
    });
    return received;
}

bool TFaxTCPClient::GetInfoFromServerToFile(const QString &command, const QString &file, const QString &host, int port,
                                            qint64 maxBytes, bool *tooLong, bool *empty)
{
    // empty is reset first, so a caller never reads a stale true.
    if (empty)
        *empty = false;
    if (command.isEmpty() || file.isEmpty())
        return false;
    // Written beside the target and renamed over it only when the whole reply arrived, so a
    // broken download never replaces or removes a good file.
    QSaveFile target(file);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    if (!ReceiveReply(command, target, maxBytes, host, port, tooLong)) {
        target.cancelWriting();
        return false;
    }
    // Empty replies are refused only when the caller passes empty; otherwise an empty reply is
    // committed as an empty file.
    if (empty && target.size() == 0) {
        *empty = true;
        target.cancelWriting();
        return false;
    }
    // commit puts the temporary file in place of the target; its result is the function's result.
    return target.commit();
}

bool TFaxTCPClient::GetInfoFromServerToString(const QString &command, QString &text, const QString &host, int port)
{
    text.clear();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Text replies are capped at kMaxTextReplyBytes and decoded with the local 8-bit codec, not as
    // UTF-8 like the greeting.
    if (!ReceiveReply(command, buffer, ExchangeLimits::kMaxTextReplyBytes, host, port))
        return false;
    text = trimControl(QString::fromLocal8Bit(data));
    return true;
}

QString TFaxTCPClient::LastFailure()
{
    const QMutexLocker lock(&g_failureLock);
    return g_lastFailure;
}

QString TFaxTCPClient::TCPConnectCheck(const QString &remoteHost, int remotePort)
{
    QString greeting;
    EventServingWait::Run([&] {
        TServerConnection connection;
        // Only the connect and the greeting are exchanged; no command is sent.
        if (connection.Open(remoteHost, remotePort, greeting))
            connection.Close();
        else
            greeting.clear();
    });
    if (greeting.isEmpty())
        return {};
    // The first "200" anywhere is removed, even inside a later word, and then blanks and control
    // characters; "200 ready\r\n" becomes "ready".
    const qsizetype at = greeting.indexOf(QLatin1String("200"));
    if (at >= 0)
        greeting.remove(at, 3);
    return trimControl(greeting);
}

bool TFaxTCPClient::GetTemplateListFromServer(const QString &sXMLFilename, const QString &sHost, int nPort)
{
    return GetInfoFromServerToFile(QStringLiteral("GETTEMPLATEXML"), sXMLFilename, sHost, nPort);
}

bool TFaxTCPClient::GetTemplateFromServer(const QString &sDestinationFilename, const QString &sSourceFilename,
                                          const QString &sHost, int nPort)
{
    bool empty = false;
    // An empty template reply is refused, so it never replaces the destination file.
    return GetInfoFromServerToFile(BuildCommand(QStringLiteral("GETTEMPLATE"), {sSourceFilename}), sDestinationFilename,
                                   sHost, nPort, ExchangeLimits::kMaxPacketBytes, nullptr, &empty);
}

TFaxTCPClient::TTemplateLimits TFaxTCPClient::TTemplateLimits::FromSettings()
{
    // Negative settings count as 0. The megabytes are widened to 64 bits before multiplying, so 50
    // gives 52428800 bytes.
    return {qMax(0, GetMaxTemplateCount()), qMax<qint64>(0, GetMaxTemplatesTotalMB()) * 1024 * 1024};
}

bool TFaxTCPClient::GetNewTemplatesFromServer(const QString &templatepath, const QString &sHost, int nPort)
{
    return GetNewTemplatesFromServer(templatepath, sHost, nPort, TTemplateLimits::FromSettings());
}

bool TFaxTCPClient::GetNewTemplatesFromServer(const QString &templatepath, const QString &sHost, int nPort,
                                              const TTemplateLimits &limits)
{
    bool result = false;
    // The whole refresh, list and templates alike, runs inside one EventServingWait::Run.
    // RefreshTemplates checks Cancelled() between templates.
    EventServingWait::Run([&] { result = RefreshTemplates(templatepath, sHost, nPort, limits); });
    return result;
}

bool TFaxTCPClient::RefreshTemplates(const QString &templatepath, const QString &sHost, int nPort,
                                     const TTemplateLimits &limits)
{
    // An empty name gives the folder with one trailing '/', or an empty string for a blank folder.
    const QString path = TFaxServerEnvironment::FileInFolder(templatepath, QString());
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    const QString oldList = path + kTemplateList;
    const QString newList = path + kNewTemplateList;

    TClientDataPacket fresh;
    // A failed download, a missing file or a list that does not load removes the new list and
    // keeps the old one. No template is touched.
    if (!GetTemplateListFromServer(newList, sHost, nPort) || !QFile::exists(newList) || !fresh.LoadFromFile(newList)) {
        // The previous list stays: it still describes the templates that lie in the folder.
        if (!fresh.ErrorText().isEmpty())
            qCWarning(lcClient).noquote() << "template list from" << sHost << "unreadable:" << fresh.ErrorText();
        QFile::remove(newList);
        return false;
    }

    // Modified dates from the previous list, keyed by template id; for duplicate ids the first
    // record's date is kept.
    QHash<int, QDateTime> known;
    {
        TClientDataPacket previous;
        // Without a readable previous list, every listed template is fetched.
        if (QFile::exists(oldList) && previous.LoadFromFile(oldList)) {
            for (int i = 0; i < previous.RecordCount(); ++i) {
                int id = 0;
                if (previous.AsInteger(i, QStringLiteral("ID"), id) && !known.contains(id))
                    known.insert(id, previous.AsDateTime(i, QStringLiteral("modifieddate")));
            }
        }
    }

    int fetched = 0;
    int asked = 0; // the count bound holds for failed fetches too
    qint64 fetchedBytes = 0;
    for (int i = 0; i < fresh.RecordCount(); ++i) {
        int id = 0;
        if (!fresh.AsInteger(i, QStringLiteral("ID"), id))
            continue;
        const QString fileName = fresh.AsString(i, QStringLiteral("filename"));
        if (!IsPlainFileName(fileName))
            continue; // a name from the server never leaves the templates folder
        // A template is skipped when its id is known, its file has content and the new date is not
        // later. An unreadable new date never counts as later.
        const QString local = path + fileName;
        // An empty local file is no template (older versions kept empty replies): fetched again.
        if (known.contains(id) && QFileInfo(local).size() > 0 &&
            !isLater(fresh.AsDateTime(i, QStringLiteral("modifieddate")), known.value(id)))
            continue;
        // Cancellation is checked only before a fetch. The new list is removed, so the next
        // refresh compares against the old one.
        if (EventServingWait::Cancelled()) {
            QFile::remove(newList);
            return false;
        }
        // asked counts attempts, so a MaxCount of 3 stops before the fourth request even when
        // earlier ones failed. Up-to-date templates that are skipped do not count.
        if (asked >= limits.MaxCount) {
            qCWarning(lcClient).noquote() << "template refresh from" << sHost << "stopped after" << asked
                                          << "templates: MaxTemplateCount is" << limits.MaxCount;
            break;
        }
        const qint64 left = limits.MaxTotalBytes - fetchedBytes;
        bool tooLong = false;
        bool empty = false;
        // Each fetch may use the smaller of the packet limit and what is left of the total. With a
        // 10 MiB total and 9.5 MiB fetched, the cap is 0.5 MiB.
        const qint64 cap = qMin(ExchangeLimits::kMaxPacketBytes, left);
        ++asked;
        const bool got = cap > 0 && GetInfoFromServerToFile(BuildCommand(QStringLiteral("GETTEMPLATE"), {fileName}),
                                                            local, sHost, nPort, cap, &tooLong, &empty);
        // The budget is spent when nothing is left, or when a reply overflowed a cap smaller than
        // the packet limit. A reply too long for the full packet limit skips only that template.
        if (!got && (cap <= 0 || (tooLong && cap < ExchangeLimits::kMaxPacketBytes))) {
            qCWarning(lcClient).noquote()
                << "template refresh from" << sHost << "stopped after" << fetched << "templates of" << fetchedBytes
                << "bytes in all: MaxTemplatesTotalMB is" << limits.MaxTotalBytes / (1024 * 1024);
            break;
        }
        if (got) {
            ++fetched;
            // The file's size on disk counts against the total.
            fetchedBytes += QFileInfo(local).size();
        } else {
            // An empty or broken reply is no template: the earlier file stays, or none.
            qCWarning(lcClient).noquote()
                << "template" << fileName << "from" << sHost << (empty ? "arrived empty" : "did not arrive whole")
                << "-" << (QFile::exists(local) ? "the earlier file is kept" : "there is no local copy");
        }
    }
    // The refreshed list replaces the old one after the loop, whether it ran through or stopped at
    // a limit; the result is that of the rename.
    return replaceFile(newList, oldList);
}

bool TFaxTCPClient::GetExtensionsFromServer(const QString &sXMLFilename, const QString &sHost, int nPort)
{
    return GetInfoFromServerToFile(QStringLiteral("GETEXTENSIONXML"), sXMLFilename, sHost, nPort);
}

bool TFaxTCPClient::GetOrderStateFromServer(QString &sState, const QString &sMessageID, const QString &sHost, int nPort)
{
    return GetInfoFromServerToString(BuildCommand(QStringLiteral("GETORDERSTATE"), {sMessageID}), sState, sHost, nPort);
}

bool TFaxTCPClient::CancelOrderOnServer(const QString &sMessageID, const QString &sHost, int nPort)
{
    // Cancelling only sends the command; no answer is read back.
    return SendCommandToServer(BuildCommand(QStringLiteral("CANCELORDER"), {sMessageID}), sHost, nPort);
}

bool TFaxTCPClient::CancelMassFaxOnServer(const QString &sMassFaxID, const QString &sHost, int nPort)
{
    return SendCommandToServer(BuildCommand(QStringLiteral("CANCELMASSFAX"), {sMassFaxID}), sHost, nPort);
}

bool TFaxTCPClient::SetJobsSendAgainOnServer(const QStringList &messagesID, const QString &_host, int _port)
{
    // An empty list is refused. Each id becomes one argument, so {"a","b"} gives
    // "SENDJOBAGAIN|a|b".
    if (messagesID.isEmpty())
        return false;
    return SendCommandToServer(BuildCommand(QStringLiteral("SENDJOBAGAIN"), messagesID), _host, _port);
}

bool TFaxTCPClient::SetOrderDelayOnServer(const QString &sMessageID, const QDateTime &dDelayedDeliveryTime,
                                          const QString &sHost, int nPort)
{
    // The delay goes as the second argument, in formatDelay's fixed form.
    return SendCommandToServer(
        BuildCommand(QStringLiteral("SETORDERDELAY"), {sMessageID, formatDelay(dDelayedDeliveryTime)}), sHost, nPort);
}

bool TFaxTCPClient::SetMassFaxDelayOnServer(const QString &sMassFaxID, const QDateTime &dDelayedDeliveryTime,
                                            const QString &sHost, int nPort)
{
    return SendCommandToServer(
        BuildCommand(QStringLiteral("SETMASSFAXDELAY"), {sMassFaxID, formatDelay(dDelayedDeliveryTime)}), sHost, nPort);
}

bool TFaxTCPClient::GetOrdersXMLLogFromServer(const QDateTime &beginDateTime, const QDateTime &endDateTime,
                                              const QString &senderID, const QString &destinationFilename,
                                              const QString &host, int port)
{
    // Both bounds are sent as date-time numbers in FormatDateTimeNumber's text form, followed by
    // the sender.
    const QString command = BuildCommand(QStringLiteral("GETXMLORDERSLOG"),
                                         {FormatDateTimeNumber(DateTimeToNumber(beginDateTime)),
                                          FormatDateTimeNumber(DateTimeToNumber(endDateTime)), senderID});
    return GetInfoFromServerToFile(command, destinationFilename, host, port);
}

bool TFaxTCPClient::GetPendingsXMLLogFromServer(const QString &senderID, const QString &destinationFilename,
                                                const QString &host, int port)
{
    return GetInfoFromServerToFile(BuildCommand(QStringLiteral("GETXMLPENDINGLOG"), {senderID}), destinationFilename,
                                   host, port);
}

bool TFaxTCPClient::GetOrdersLogFromServer(int nMonth, int nYear, const QString &sSenderID, const QString &sType,
                                           const QString &sDestinationFilename, const QString &sHost, int nPort)
{
    const QString command = BuildCommand(QStringLiteral("GETORDERSLOG"),
                                         {QString::number(nMonth), QString::number(nYear), sSenderID, sType});
    return GetInfoFromServerToFile(command, sDestinationFilename, sHost, nPort);
}

bool TFaxTCPClient::GetJobPDF(const QString &jobID, const QString &destinationFilename, const QString &host, int port)
{
    // A job PDF is capped by kMaxDocumentBytes instead of the default limit.
    return GetInfoFromServerToFile(BuildCommand(QStringLiteral("GETJOBPDF"), {jobID}), destinationFilename, host, port,
                                   ExchangeLimits::kMaxDocumentBytes);
}

bool TFaxTCPClient::GetMinClientVersionFromServer(QString &sClientVersion, const QString &sHost, int nPort)
{
    // The minimum client version comes back as trimmed text.
    return GetInfoFromServerToString(QStringLiteral("GETMINCLIENTVERSION"), sClientVersion, sHost, nPort);
}

bool TFaxTCPClient::GetMassFaxLogFromServer(const QString &sMassFaxID, const QString &sDestinationFilename,
                                            const QString &sHost, int nPort)
{
    return GetInfoFromServerToFile(BuildCommand(QStringLiteral("GETMASSFAXLOG"), {sMassFaxID}), sDestinationFilename,
                                   sHost, nPort);
}

bool TFaxTCPClient::GetOrderLogFromServer(const QString &sMessageID, const QString &sDestinationFilename,
                                          const QString &sHost, int nPort)
{
    return GetInfoFromServerToFile(BuildCommand(QStringLiteral("GETORDERLOG"), {sMessageID}), sDestinationFilename,
                                   sHost, nPort);
}

bool TFaxTCPClient::GetOrdersLogFromServerEx(int beginDateTime, int endDateTime, const QString &senderId,
                                             const QString &journalType, const QString &destinationFileName,
                                             const QString &serverHost, int serverPort)
{
    // Here the bounds are plain integers written in decimal, not date-time numbers as in
    // GETXMLORDERSLOG.
    const QString command =
        BuildCommand(QStringLiteral("GETORDERLOGEX"),
                     {QString::number(beginDateTime), QString::number(endDateTime), senderId, journalType});
    return GetInfoFromServerToFile(command, destinationFileName, serverHost, serverPort);
}
