/*
 * Keeps one long-running Ghostscript per folder that reads PostScript commands on its standard
 * input and draws PDFs of that folder on request. Draw holds a mutex, starts the process when none
 * runs, and sends one command per document. That command wraps the run in save and restore and
 * prints a marker made of a per-process nonce and the request number. awaitMarker then reads the
 * process's output until that marker, a failure marker, a size or time limit, or a stop request. A
 * failure while sending or waiting kills the process through stop, so the next Draw starts a fresh
 * one; the destructor stops it too.
 */
#include "platform/printing/GhostscriptSession.h"

#include "platform/printing/DrawingLimits.h"
#include "platform/printing/GhostscriptConfinement.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Ghostscript's messages kept for an error text.
constexpr qsizetype MaxMessageBytes = 64 * 1024;
// How often the output's size is looked at while a document is drawn.
constexpr int SizeCheckMs = 100;

// A PostScript string of any bytes: hexadecimal, so that no character of a path needs escaping.
QByteArray hexString(const QString &path) { return '<' + QFile::encodeName(path).toHex() + '>'; }

// A QFileInfo path has no trailing slash and m_folder has one, so both are passed through this
// before they are compared.
QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Only the first five bytes are read; a file that cannot be opened or is shorter than five bytes
// counts as not a PDF.
bool startsAsPdf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}

} // namespace

// The folder is stored absolute and ending in a slash, because Takes and Draw compare paths
// against it; drawingArguments are passed to gs each time it is started.
TGhostscriptSession::TGhostscriptSession(const QString &folder, QStringList drawingArguments)
    : m_folder(withSlash(QFileInfo(folder).absoluteFilePath())), m_arguments(std::move(drawingArguments))
{
}

TGhostscriptSession::~TGhostscriptSession() { stop(); }

bool TGhostscriptSession::Takes(const QString &file) const
{
    // The file must lie directly in the session folder, not in a subfolder, and a symbolic link is
    // refused even when it lies there.
    const QFileInfo info(file);
    // Only a file that starts as a PDF: anything else would run as PostScript in the shared process.
    return info.isFile() && !info.isSymLink() && withSlash(info.absolutePath()) == m_folder && startsAsPdf(file);
}

bool TGhostscriptSession::start(QString &error)
{
    // commands becomes the child's standard input, and it is a socket so that send can use
    // MSG_NOSIGNAL. messages carries both standard output and standard error. Close-on-exec keeps
    // both pairs out of other children.
    int commands[2];
    int messages[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) != 0) {
        error = QStringLiteral("no channel to Ghostscript");
        return false;
    }
    if (::pipe2(messages, O_CLOEXEC) != 0) {
        ::close(commands[0]);
        ::close(commands[1]);
        error = QStringLiteral("no channel from Ghostscript");
        return false;
    }
    // The confinement is kept only when the start succeeds; each early return drops it together
    // with its folder.
    auto confinement = std::make_unique<TGhostscriptConfinement>(m_folder);
    if (!confinement->IsValid()) {
        ::close(commands[0]);
        ::close(commands[1]);
        ::close(messages[0]);
        ::close(messages[1]);
        error = QStringLiteral("no temporary folder for Ghostscript in %1").arg(m_folder);
        return false;
    }
    const QByteArray folder = QFile::encodeName(m_folder);
    // Without an input file it reads its standard input line by line, as typed commands, and
    // carries out each line at once.
    std::vector<std::string> arguments{"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dNOPROMPT"};
    for (const QString &argument : std::as_const(m_arguments))
        arguments.push_back(argument.toStdString());
    // The whole session folder is readable and writable, so each command can name its own document
    // and output file; the confinement adds its temporary folder.
    arguments.push_back("--permit-file-read=" + folder.toStdString());
    arguments.push_back("--permit-file-write=" + folder.toStdString());
    for (const QString &argument : confinement->Arguments())
        arguments.push_back(QFile::encodeName(argument).toStdString());
    // Each command sets its own OutputFile, so this default only covers output that comes before
    // any command.
    arguments.push_back("-sOutputFile=/dev/null");
    // argv points into the strings of arguments, so arguments must stay alive until execvpe.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Made before the fork: the child only calls what is safe there.
    std::vector<std::string> variables;
    for (const QString &variable : confinement->Environment().toStringList())
        variables.push_back(QFile::encodeName(variable).toStdString());
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // The child only calls dup2, close_range, execvpe and _exit; exit code 127 means gs could not
    // be run.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(commands[1], 0);
        ::dup2(messages[1], 1);
        ::dup2(messages[1], 2);
        // It outlives the caller's other children: it must hold none of their pipes open.
        ::close_range(3, ~0U, 0);
        ::execvpe("gs", argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(commands[1]);
    ::close(messages[1]);
    // The child's ends are closed in the parent, so a child that exits shows as end of file on
    // messages; a failed fork closes the parent's ends as well.
    if (pid < 0) {
        ::close(commands[0]);
        ::close(messages[0]);
        error = QStringLiteral("Ghostscript cannot be started");
        return false;
    }
    m_pid = pid;
    m_confinement = std::move(confinement);
    m_commands = commands[0];
    m_messages = messages[0];
    // Output left over from a killed process is dropped, so it cannot be taken for a marker.
    m_pending.clear();
    // A fresh random nonce for each process makes it unlikely that a document's own output matches
    // a marker.
    m_nonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    return true;
}

// Closes both channels, then kills and reaps the child, retrying waitpid when a signal interrupts
// it. When nothing runs it only resets the fields.
void TGhostscriptSession::stop()
{
    if (m_commands >= 0)
        ::close(m_commands);
    if (m_messages >= 0)
        ::close(m_messages);
    m_commands = m_messages = -1;
    if (m_pid > 0) {
        // Its input has ended; a process still drawing is not waited for.
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
    m_confinement.reset();
}

// Handles each complete line already buffered, then checks the output size, the deadline and the
// stop flag. Only then does it poll, for at most SizeCheckMs, so these checks run at least every
// 100 ms even while Ghostscript prints nothing. Lines that are neither marker are collected into
// error, up to MaxMessageBytes, to explain a later failure.
bool TGhostscriptSession::awaitMarker(const QByteArray &done, const QByteArray &failed, const QString &pnm,
                                      const QDeadlineTimer &deadline, QString &error,
                                      const std::atomic<bool> *stopAsked, bool *pastLimit)
{
    for (;;) {
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            const QByteArray line = m_pending.left(end).trimmed();
            m_pending.remove(0, end + 1);
            if (line == done)
                return true;
            // An error of the command itself: its marker never comes.
            if (line == failed || line.startsWith("Error: /")) {
                error = QStringLiteral("the document cannot be drawn");
                return false;
            }
            if (!line.isEmpty() && error.size() < MaxMessageBytes)
                error += QString::fromLocal8Bit(line) + QLatin1Char('\n');
        }
        // A partial line longer than MaxMessageBytes is thrown away, so output without newlines
        // cannot keep growing the buffer.
        if (m_pending.size() > MaxMessageBytes)
            m_pending.clear();
        // The output file grows while pages are drawn, so a document past MaxDrawnBytes is stopped
        // before it is finished.
        if (QFileInfo(pnm).size() > TDrawingLimits::MaxDrawnBytes) {
            error = TDrawingLimits::PastLimitText();
            if (pastLimit)
                *pastLimit = true;
            return false;
        }
        if (deadline.hasExpired()) {
            error = QStringLiteral("Ghostscript took too long");
            return false;
        }
        if (stopAsked && stopAsked->load()) {
            error = QStringLiteral("the drawing was stopped");
            return false;
        }
        pollfd ready{m_messages, POLLIN, 0};
        // With 30 ms left the poll waits 30 ms, with 5 s left it waits 100 ms, and an expired
        // deadline gives 0.
        const int wait = int(std::clamp<qint64>(deadline.remainingTime(), 0, SizeCheckMs));
        const int polled = ::poll(&ready, 1, wait);
        if (polled < 0 && errno != EINTR) {
            error = QStringLiteral("Ghostscript cannot be read");
            return false;
        }
        // A timeout or an interrupted poll loops back to the checks.
        if (polled <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(m_messages, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file means the process has exited; the messages collected so far are kept after
        // the prefix.
        if (got <= 0) {
            error = QStringLiteral("Ghostscript ended: %1").arg(error);
            return false;
        }
        m_pending.append(buffer, qsizetype(got));
    }
}

bool TGhostscriptSession::Draw(const QString &pdf, const QString &pnm, const QDeadlineTimer &deadline, QString &error,
                               const std::atomic<bool> *stopAsked, bool *pastLimit)
{
    // Only one command is in flight at a time, so the marker awaited belongs to the command just
    // sent.
    const std::lock_guard lock(m_mutex);
    error.clear();
    // The PDF and its output must both lie directly in the session folder, the only folder the
    // process may write to.
    if (!Takes(pdf) || withSlash(QFileInfo(pnm).absolutePath()) != m_folder) {
        error = QStringLiteral("%1 is not a PDF of %2").arg(pdf, m_folder);
        return false;
    }
    // The process is started on first use and again after any stop.
    if (m_pid <= 0 && !start(error))
        return false;
    // For example, the third document of a session whose nonce is 1f3a waits for QvDone-1f3a-3 or
    // QvFail-1f3a-3.
    const QByteArray record = QByteArray::number(++m_records);
    const QByteArray done = "QvDone-" + m_nonce + '-' + record;
    const QByteArray failed = "QvFail-" + m_nonce + '-' + record;
    // The document runs inside save and restore with its own output file: whatever it leaves
    // behind is undone, and restoring the page device closes its file before the marker is
    // written, so that the file is complete once the marker is read.
    const QByteArray command = "save /QvSave exch def count /QvDepth exch def countdictstack /QvDicts exch def "
                               "<< /OutputFile " +
                               hexString(pnm) + " >> setpagedevice { " + hexString(pdf) + " run } stopped { /" +
                               failed + " } { /" + done +
                               " } ifelse /QvMarker exch def "
                               "countdictstack QvDicts sub { end } repeat count QvDepth sub { pop } repeat "
                               "QvMarker QvSave restore = flush\n";
    // Partial sends are continued from where they stopped. If the process has gone, send fails
    // without a signal, and the process is stopped so that the next Draw restarts it.
    for (qsizetype sent = 0; sent < command.size();) {
        const ssize_t wrote =
            ::send(m_commands, command.constData() + sent, size_t(command.size() - sent), MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            stop();
            error = QStringLiteral("Ghostscript does not take the document");
            return false;
        }
        sent += wrote;
    }
    // A failure while waiting leaves the process somewhere inside the document, so it is killed
    // and the partial output is removed.
    if (!awaitMarker(done, failed, pnm, deadline, error, stopAsked, pastLimit)) {
        stop();
        QFile::remove(pnm);
        return false;
    }
    // A marker that arrives without an output file means nothing was drawn; error still holds
    // Ghostscript's messages.
    if (!QFileInfo(pnm).isFile()) {
        error = QStringLiteral("the document has no pages: %1").arg(error);
        return false;
    }
    // The last pages may have pushed the file past the limit after the last size check.
    if (QFileInfo(pnm).size() > TDrawingLimits::MaxDrawnBytes) {
        QFile::remove(pnm);
        error = TDrawingLimits::PastLimitText();
        if (pastLimit)
            *pastLimit = true;
        return false;
    }
    return true;
}
