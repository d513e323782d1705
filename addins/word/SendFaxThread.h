#pragma once

#include "addins/common/ClientMessenger.h"
#include "addins/common/ClientProcesses.h"
#include "addins/common/WaitClock.h"
#include "commons_clients/records/FaxEx.h"

#include <QList>
#include <QString>
#include <QThread>

// Hands the jobs of a mass-fax run one by one to this user's client: each as the job file
// "FaxEx.xml" in the work folder, announced with WM_QUORVANE_SEND_FAX_EX, 200 ms apart. A job
// counts as sent only when the client answers 1. Every merged document is deleted once its job is
// done, and all of them when the run ends early.
class TSendFaxThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kJobPauseMs = 200;
    static constexpr int kLoadListsTimeoutMs = 60000;
    // The client sends the whole fax while the message waits.
    static constexpr int kSendJobTimeoutMs = 600000;

    TSendFaxThread(QList<TFaxEx> jobs, QString workFolder, IClientProcesses &processes, IClientMessenger &messenger,
                   IWaitClock &clock, QObject *parent = nullptr);

    // The run itself; run() calls it on the thread, tests call it directly.
    void Execute();

    int SentCount() const { return m_sent; }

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
    QString m_workFolder;
    IClientProcesses &m_processes;
    IClientMessenger &m_messenger;
    IWaitClock &m_clock;
    int m_sent = 0;
};
