#pragma once

#include "addins/common/ClientMessenger.h"
#include "addins/common/ClientProcesses.h"
#include "addins/common/WaitClock.h"
#include "addins/word/MassFaxRunFiles.h"
#include "commons_clients/records/FaxEx.h"

#include <QList>
#include <QString>
#include <QThread>

#include <atomic>

// Hands the jobs of a mass-fax run one by one to this user's client: each as the run's own job
// file in the work folder, announced with WM_QUORVANE_SEND_FAX_EX naming that file, 200 ms apart.
// A job counts as sent only when the client answers 1; one whose fax may have gone (the client
// says so, or took the job and ended without an answer) is counted apart. Every merged document is deleted once its
// job is done, and the run's files when the run ends, also early or cancelled.
class TSendFaxThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kJobPauseMs = 200;
    static constexpr int kLoadListsTimeoutMs = 60000;
    // The client sends the whole fax while the message waits.
    static constexpr int kSendJobTimeoutMs = 600000;

    TSendFaxThread(QList<TFaxEx> jobs, TMassFaxRunFiles files, IClientProcesses &processes, IClientMessenger &messenger,
                   IWaitClock &clock, QObject *parent = nullptr);

    // The run itself; run() calls it on the thread, tests call it directly.
    void Execute();

    int SentCount() const { return m_sent; }
    int MayHaveBeenSentCount() const { return m_mayHaveBeenSent; }
    // Ends the run before the next job; from any thread.
    void Cancel() { m_cancel = true; }

signals:
    void StatusText(const QString &text);
    void Progress(int done, int total);
    void Busy(bool busy);
    // At the end, whatever happened.
    void RunEnded();

protected:
    void run() override { Execute(); }

private:
    void deleteMergedFrom(qsizetype job);

    QList<TFaxEx> m_jobs;
    TMassFaxRunFiles m_files;
    IClientProcesses &m_processes;
    IClientMessenger &m_messenger;
    IWaitClock &m_clock;
    int m_sent = 0;
    int m_mayHaveBeenSent = 0;
    std::atomic<bool> m_cancel{false};
};
