/*
 * Hands the merged jobs to the client one at a time. Execute checks that the client and its window
 * exist, has the client reload its lists, then for each job writes the run's job file, sends it,
 * counts definite and possible sends, deletes that job's file and merged document and pauses.
 * However it ends, the remaining documents and the run's files are removed and RunEnded is
 * emitted.
 */
#include "addins/word/SendFaxThread.h"

#include "client/ipc/WindowMessages.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"

#include <QFile>

#include <exception>

namespace {

constexpr int kTextNoClient = 50058;
constexpr int kTextSending = 73;
constexpr int kTextSent = 70;
constexpr int kTextCancelled = 90704;
constexpr int kTextMayHaveBeenSent = 90844;

} // namespace

TSendFaxThread::TSendFaxThread(QList<TFaxEx> jobs, TMassFaxRunFiles files, IClientProcesses &processes,
                               IClientMessenger &messenger, IWaitClock &clock, QObject *parent)
    : QThread(parent), m_jobs(std::move(jobs)), m_files(std::move(files)), m_processes(processes),
      m_messenger(messenger), m_clock(clock)
{
}

void TSendFaxThread::deleteMergedFrom(qsizetype job)
{
    // Starts at index `job` and skips jobs without a document.
    for (qsizetype j = job; j < m_jobs.size(); ++j)
        if (!m_jobs[j].Attachments.isEmpty())
            QFile::remove(m_jobs[j].Attachments);
}

void TSendFaxThread::Execute()
{
    // Counters start from zero on each call.
    m_sent = 0;
    m_mayHaveBeenSent = 0;
    try {
        if (!m_processes.IsClientRunningForCurrentUser() || !m_messenger.ClientWindowExists()) {
            emit StatusText(GetLanguageText(kTextNoClient));
        } else {
            m_messenger.Send(kWmQuorvaneLoadTemplatesAndExtensions, 0, 0, kLoadListsTimeoutMs);
            const int count = int(m_jobs.size());
            emit Progress(0, count);
            const QString jobFile = m_files.JobFilePath();
            bool cancelled = false;
            for (qsizetype job = 0; job < m_jobs.size(); ++job) {
                // Cancel is checked only between jobs, so a job being sent is finished.
                if (m_cancel) {
                    cancelled = true;
                    break;
                }
                // A stale file is removed first, so the exists check after Send reflects only this
                // job.
                QFile::remove(jobFile);
                emit Busy(true);
                emit StatusText(
                    QStringLiteral("%1 %2/%3").arg(GetLanguageText(kTextSending).trimmed()).arg(job + 1).arg(count));
                QString error;
                if (m_jobs[job].SaveFaxExToFile(jobFile, &error)) {
                    // The position goes along, e.g. 3 of 10 as job 2 plus 1 and count 10.
                    const auto result = m_messenger.Send(kWmQuorvaneSendFaxEx, job + 1, count, kSendJobTimeoutMs,
                                                         m_files.JobFileName());
                    if (result == kSendFaxExSent)
                        ++m_sent;
                    // The client took the job and gave no answer (it ended meanwhile), or its mail got
                    // none: the fax may have gone, and is counted apart so nobody sends it again unchecked.
                    else if (result == kSendFaxExMayHaveBeenSent || (!result && !QFile::exists(jobFile)))
                        ++m_mayHaveBeenSent;
                }
                // The client takes the job file when it reads it; a refused one is not left behind.
                QFile::remove(jobFile);
                // The pause follows every job, also one whose file could not be saved.
                m_clock.Sleep(kJobPauseMs);
                if (!m_jobs[job].Attachments.isEmpty())
                    QFile::remove(m_jobs[job].Attachments);
                emit Progress(int(job) + 1, count);
                emit Busy(false);
                // A save error is raised only after this job's cleanup and progress; the catch
                // reports it and the jobs after it are not sent.
                if (!error.isEmpty())
                    throw std::runtime_error(error.toStdString());
            }
            QString sent = QStringLiteral("%1 %2").arg(m_sent).arg(GetLanguageText(kTextSent));
            if (m_mayHaveBeenSent > 0)
                sent += QLatin1Char(' ') + FormatText(GetLanguageText(kTextMayHaveBeenSent), {m_mayHaveBeenSent});
            // E.g. 4 sent and 1 possibly sent: "4" with the sent text, then the possibly-sent text
            // with 1; on cancel the cancelled text comes first.
            emit StatusText(cancelled ? GetLanguageText(kTextCancelled) + QLatin1Char(' ') + sent : sent);
        }
    } catch (const std::exception &error) {
        emit Busy(false);
        emit StatusText(QString::fromStdString(error.what()));
    }
    // Documents of jobs that were not handed over hold recipient data as well.
    deleteMergedFrom(0);
    m_files.Remove();
    emit RunEnded();
}
