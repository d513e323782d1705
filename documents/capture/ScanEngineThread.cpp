#include "documents/capture/ScanEngineThread.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "documents/capture/ScanEngineLog.h"
#include "documents/capture/SendRecord.h"
#include "platform/system/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QWaitCondition>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcScanThread, "qv.scanengine")

QString withSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The owner's name (or uid) when the entry itself is not this user's; empty when it is.
QString foreignOwner(const QString &file)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0)
        return QStringLiteral("unknown");
    if (st.st_uid == ::geteuid())
        return QString();
    const passwd *account = ::getpwuid(st.st_uid);
    return account ? QString::fromLocal8Bit(account->pw_name) : QString::number(st.st_uid);
}

} // namespace

TScanEngineThread::TScanEngineThread(const QString &scanDir, const QString &errorDir, QObject *guiReceiver,
                                     std::shared_ptr<TScanEngineMemory> memory, qint64 maxFileBytes)
    : _scanDir(withSlash(scanDir)), _errorDir(withSlash(errorDir)), m_guiReceiver(guiReceiver),
      m_memory(memory ? std::move(memory) : std::make_shared<TScanEngineMemory>()), m_maxFileBytes(maxFileBytes)
{
}

QString TScanEngineThread::ErrorTarget(const QString &errorDir, const QString &fileName)
{
    const QString folder = withSlash(errorDir);
    QString target = folder + fileName;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = folder + ErrorTargetName(fileName, n);
    return target;
}

bool TScanEngineThread::pause(int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (isInterruptionRequested())
            return false;
        msleep(50);
    }
    return !isInterruptionRequested();
}

bool TScanEngineThread::runJob(const QString &file, TFaxSendOutcome *result, QString *reason)
{
    // Posted, not a blocking send: the GUI thread may be waiting in Stop() for this thread.
    struct State
    {
        QMutex mutex;
        QWaitCondition finished;
        bool started = false;
        bool done = false;
        bool abandoned = false;
        TFaxSendOutcome result = TFaxSendOutcome::Failed;
        QString reason;
    };
    auto state = std::make_shared<State>();
    const auto running = m_jobRunning;
    // The handler is copied into the call: the call may outlive this thread object.
    const TJobSend send = m_onJobSend;
    const auto finish = [state, running](TFaxSendOutcome value, const QString &why) {
        running->store(false);
        QMutexLocker lock(&state->mutex);
        if (state->done)
            return;
        state->result = value;
        state->reason = why;
        state->done = true;
        state->finished.wakeAll();
    };
    // Without a receiver, this object (which lives on the GUI thread as long as the worker runs).
    QMetaObject::invokeMethod(
        m_guiReceiver ? m_guiReceiver : this,
        [state, send, file, running, finish] {
            {
                QMutexLocker lock(&state->mutex);
                if (state->abandoned)
                    return;
                state->started = true;
            }
            running->store(true);
            if (!send)
                return finish(TFaxSendOutcome::Failed, QString());
            try {
                send(file, finish);
            } catch (...) {
                finish(TFaxSendOutcome::Failed, QString());
            }
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&state->mutex);
    while (!state->done) {
        // A job that has started finishes, whoever asks this worker to stop.
        if (isInterruptionRequested() && !state->started) {
            state->abandoned = true;
            return false;
        }
        state->finished.wait(&state->mutex, 50);
    }
    if (result)
        *result = state->result;
    if (reason)
        *reason = state->reason;
    return true;
}

namespace {

// Log lines of this engine's own (beyond the engine's fixed English lines) are written in the
// program's language; English where no language is loaded.
QString logLine(int number, const char *english, const QVariantList &arguments)
{
    const QString text = GetLanguageText(number);
    return FormatText(text.isEmpty() ? QString::fromLatin1(english) : text, arguments);
}

constexpr int kMoveFailed = 90670;
constexpr int kFileTooLarge = 90671;
constexpr int kDeleteFailed = 90672;
constexpr int kOpenedForEditing = 90673;

} // namespace

namespace {

// Moves `name` from `from` to a free name in `to` (both checked open folders) and says which; the
// name is never followed as a link and an existing file is never replaced. A move across file
// systems copies a regular file of this user and removes it after.
QString moveInto(int from, const QString &name, int to, bool renameOnly)
{
    const QByteArray source = QFile::encodeName(name);
    for (int n = 1; n < 10000; ++n) {
        const QString target = TScanEngineThread::ErrorTargetName(name, n);
        const QByteArray native = QFile::encodeName(target);
        struct stat st = {};
        if (::fstatat(to, native.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (::renameat2(from, source.constData(), to, native.constData(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno == EEXIST)
            continue;
        if (errno != EXDEV || renameOnly)
            return QString();
        const int in = ::openat(from, source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0)
            return QString();
        const int out =
            ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
                ? ::openat(to, native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                : -1;
        bool copied = out >= 0;
        char buffer[65536];
        while (copied) {
            const ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                copied = got == 0;
                break;
            }
            copied = ::write(out, buffer, size_t(got)) == got;
        }
        if (out >= 0 && ::close(out) != 0)
            copied = false;
        ::close(in);
        if (copied && ::unlinkat(from, source.constData(), 0) == 0)
            return target;
        if (out >= 0)
            ::unlinkat(to, native.constData(), 0);
        return QString();
    }
    return QString();
}

} // namespace

QString TScanEngineThread::ErrorTargetName(const QString &fileName, int n)
{
    if (n < 2)
        return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = fileName.left(fileName.size() - suffix.size());
    return QStringLiteral("%1_%2%3").arg(base).arg(n).arg(suffix);
}

void TScanEngineThread::moveToErrorDir(const QString &file, bool renameOnly)
{
    WriteScanEngineLog(QStringLiteral("Move file to error dir: %1").arg(ScanEngineLogName(file)), sllInfo);
    // Only into a folder of this user that nobody else can write, found by what was opened and
    // checked: a shared error folder would hand this user's documents to others.
    QString why;
    const int to = UserFolders::OpenOwnFolder(_errorDir, &why);
    const int from =
        ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool moved = to >= 0 && from >= 0 && !moveInto(from, QFileInfo(file).fileName(), to, renameOnly).isEmpty();
    if (from >= 0)
        ::close(from);
    if (to >= 0)
        ::close(to);
    if (moved)
        return;
    if (!why.isEmpty())
        qCWarning(lcScanThread).noquote() << why;
    WriteScanEngineLog(logLine(kMoveFailed, "Move failed, not sent again: %s", {ScanEngineLogName(file)}), sllError);
}

void TScanEngineThread::pass()
{
    WriteScanEngineLog(QStringLiteral("Iteration"), sllDebug);
    const QFileInfoList entries = QDir(_scanDir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    QHash<QString, Seen> thisPass;
    for (const QFileInfo &entry : entries) {
        if (isInterruptionRequested())
            return;
        // Files still being written (hidden or partial names) wait until they are complete.
        if (entry.fileName().startsWith(QLatin1Char('.')) ||
            entry.fileName().endsWith(QLatin1String(".part"), Qt::CaseInsensitive))
            continue;
        const QString file = entry.absoluteFilePath();
        const Seen seen{entry.size(), entry.lastModified()};
        thisPass.insert(file, seen);
        // Taken only when unchanged since the last pass, and never twice in the same state.
        if (m_lastPass.value(file) != seen || m_memory->WasProcessed(file, seen))
            continue;
        // A worker stopped during its job may still be finishing this file.
        if (!m_memory->Claim(file))
            continue;
        struct Release
        {
            TScanEngineMemory &memory;
            QString file;
            ~Release() { memory.Release(file); }
        } release{*m_memory, file};
        processFile(file, seen);
        if (isInterruptionRequested() || !pause(PauseMs))
            return;
    }
    m_lastPass = thisPass;
    QSet<QString> present;
    for (auto it = thisPass.cbegin(); it != thisPass.cend(); ++it)
        present.insert(it.key());
    m_memory->ForgetMissing(_scanDir, present);
}

void TScanEngineThread::processFile(const QString &file, const Seen &seen)
{
    _currentFilename = file;
    WriteScanEngineLog(QStringLiteral("Processing %1").arg(ScanEngineLogName(file)), sllInfo);
    if (m_maxFileBytes >= 0 && seen.size > m_maxFileBytes) {
        // Never read: a file this large would only fill the memory and the error folder.
        WriteScanEngineLog(logLine(kFileTooLarge, "File larger than %d bytes, not sent: %s",
                                   {m_maxFileBytes, ScanEngineLogName(file)}),
                           sllError);
        m_memory->SetProcessed(file, seen);
        moveToErrorDir(file, true);
        _error = true;
        return;
    }
    if (const QString owner = foreignOwner(file); !owner.isEmpty()) {
        // In a folder others can write, a file of theirs would go out from this user's account.
        WriteScanEngineLog(
            QStringLiteral("File of another user (%1), not sent: %2").arg(owner, ScanEngineLogName(file)), sllError);
        m_memory->SetProcessed(file, seen);
        moveToErrorDir(file, true);
        _error = true;
        return;
    }
    emit OnJobStart(file);
    TFaxSendOutcome result = TFaxSendOutcome::Failed;
    QString reason;
    if (!runJob(file, &result, &reason))
        return;
    if (result == TFaxSendOutcome::CutOff) {
        // Neither sent nor failed: the next start takes the file again.
        WriteScanEngineLog(
            QStringLiteral("Processing cut off, left in the scan folder: %1").arg(ScanEngineLogName(file)), sllInfo);
        emit OnJobDone(file, false);
        return;
    }
    m_memory->SetProcessed(file, seen);
    if (result == TFaxSendOutcome::Sent) {
        WriteScanEngineLog(QStringLiteral("Successfull processing: %1").arg(ScanEngineLogName(file)), sllInfo);
        if (QFileInfo::exists(file)) {
            WriteScanEngineLog(QStringLiteral("Delete file %1").arg(ScanEngineLogName(file)), sllInfo);
            if (!(m_remove ? m_remove(file) : QFile::remove(file)))
                WriteScanEngineLog(
                    logLine(kDeleteFailed, "Delete failed, not sent again: %s", {ScanEngineLogName(file)}), sllError);
        }
        _error = false;
    } else if (result == TFaxSendOutcome::OpenedForEditing) {
        // Its pages wait in a compose form; the file stays, remembered, so that nothing is lost.
        WriteScanEngineLog(
            logLine(kOpenedForEditing, "Opened for editing, left in the scan folder: %s", {ScanEngineLogName(file)}),
            sllInfo);
        _error = false;
    } else {
        // The reason is the person's text: one line in the log, like every other entry.
        reason = reason.simplified();
        WriteScanEngineLog(reason.isEmpty() ? logLine(TScanEngineThread::ProcessingFailedText, "Processing failed: %s",
                                                      {ScanEngineLogName(file)})
                                            : logLine(TScanEngineThread::ProcessingFailedForText,
                                                      "Processing failed: %s: %s", {ScanEngineLogName(file), reason}),
                           sllError);
        moveToErrorDir(file);
        _error = true;
    }
    // The file has gone its way: what its record said of its faxes is of no use any more.
    TSendRecord::RemoveFinishedScanRecords();
    emit OnJobDone(file, _error);
}

void TScanEngineThread::run()
{
    while (!isInterruptionRequested()) {
        if (!QFileInfo(_scanDir).isDir() && !QDir().mkpath(_scanDir)) {
            pause(PauseMs);
            continue;
        }
        try {
            pass();
        } catch (...) {
            // A failing pass is retried on the next one.
        }
        pause(PauseMs);
    }
}
