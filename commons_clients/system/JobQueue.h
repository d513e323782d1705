#pragma once

#include "commons_clients/system/JobTask.h"

#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

class QThread;

// The program's background work (captured prints, scan files, job files, other programs'
// commands that send) as a queue of jobs served one after the other in the order they came. A job
// is a TJobTask run on the GUI thread; what blocks runs on a thread of its own (TOffGuiThread) and
// reports back by a queued call, so no job waits in a nested event loop and none is refused for
// the depth of a stack. While the code of one job runs (also inside a loop it runs nested), no
// other job goes on: no job runs inside another's wait. A job that waits for the user's answer
// steps aside (TJobEvent::Aside), so that the jobs behind it go on meanwhile.
//
// Work the user started in a window runs beside the queue (Start); a window that must have its
// result before it goes on waits for it nested (WaitNested), as a modal box does.
//
// Everything here is used on the GUI thread, except Wake, which any thread may call.
class TJobQueue : public QObject
{
    Q_OBJECT
public:
    using TJobId = quint64;

    static TJobQueue &Instance();

    // A job of background work, started once every job before it has ended or stepped aside.
    TJobId Enqueue(const QString &name, TJobTask<void> task);
    // Work started now, beside the queue (the user's own, or a part of the running job's).
    TJobId Start(const QString &name, TJobTask<void> task);
    // Runs the task as Start does and waits for its end while events are served (a nested wait
    // of the window that asked); its result, or its exception. A quit ends the wait at once: the
    // work goes on as a job of its own (Drain) and the window gets the empty result (a failure).
    template <typename T> T WaitNested(const QString &name, TJobTask<T> task);

    // The job whose code runs now; 0 outside every job.
    TJobId Current() const;
    // The code that runs now belongs to a job of the queue (or to work such a job started).
    bool InBackgroundJob() const;
    // Jobs queued or under way.
    int Pending() const { return int(m_jobs.size()); }
    bool Contains(TJobId job) const { return m_jobs.count(job) != 0; }

    // For the waits of a job (TJobEvent, TOffGuiThread):
    // The running job waits now; `aside`: it gives its turn away until its wait ends.
    void Suspending(TJobId job, bool aside);
    // The wait of `job` has ended: `handle` goes on soon, on the GUI thread. Any thread.
    void Wake(TJobId job, std::coroutine_handle<> handle);
    // A thread a job's exchange runs on, until it has ended: the end of the program waits for it.
    void AddWorker(QThread *thread);
    void RemoveWorker(QThread *thread);
    // Called once, on the GUI thread, when the program quits while the registration lives (at
    // once when it already quits).
    quint64 OnQuit(std::function<void()> quit);
    void RemoveOnQuit(quint64 registration);

    // The program quits: no queued job starts any more, and every wait of a job is told to end
    // (EventServingWait::CancelAll does this).
    void CancelAll();
    bool Cancelled() const { return m_cancelled; }
    // Jobs may run again (a new main window in the same process, as in tests).
    void Resume();
    // After the program's loop: lets every job under way run to its end (their waits end at
    // once now) and drops the queued ones. False when one has not ended within `ms`: what it
    // uses must not be freed then, and its thread may still run (see Unfinished).
    bool Drain(int ms);
    // A job or a thread of one is still under way: the process must not end normally beside it.
    bool Unfinished() const { return !m_jobs.empty() || !m_workers.isEmpty(); }

signals:
    void JobFinished(TJobQueue::TJobId job);

private:
    struct TJob
    {
        QString name;
        TJobId parent = 0;
        bool queued = false;
        bool started = false;
        bool aside = false;
        TJobTask<void> root;
        std::coroutine_handle<> resumeAt; // where a job back from stepping aside goes on
    };

    TJobQueue() = default;
    TJobId add(const QString &name, TJobTask<void> task, bool queued);
    void deliver(TJobId job, std::coroutine_handle<> handle);
    void resumeJob(TJobId job, std::coroutine_handle<> handle);
    void finishIfDone(TJobId job);
    bool mayRunNow(TJobId job) const;
    void redeliverDeferred();
    void serveNext();
    void postServeNext();
    // False when a quit ended the wait before the job.
    bool waitFor(TJobId job);
    static TJobTask<void> runRoot(TJobTask<void> task, QString name);

    std::map<TJobId, TJob> m_jobs;
    TJobId m_nextId = 1;
    std::deque<TJobId> m_waiting;   // queued, not started yet
    std::deque<TJobId> m_returning; // back from stepping aside, waiting for the turn
    TJobId m_turn = 0;              // the queued job whose turn it is
    std::vector<TJobId> m_running;  // jobs whose code is on the stack, innermost last
    std::deque<std::pair<TJobId, std::coroutine_handle<>>> m_deferred;
    bool m_servePosted = false;
    bool m_cancelled = false;
    QList<QThread *> m_workers;
    std::map<quint64, std::function<void()>> m_onQuit;
    quint64 m_nextQuit = 1;
};

#ifndef Q_MOC_RUN
// What a task gives, a void task's end as true.
template <typename T> using TJobResult = std::conditional_t<std::is_void_v<T>, bool, T>;

// Runs `task` and tells `done` its result when it has ended; none when it failed with an exception
// (which is logged).
TJobTask<void> JobThen(TJobTask<void> task, std::function<void(std::optional<bool>)> done);
TJobTask<void> JobThen(TJobTask<bool> task, std::function<void(std::optional<bool>)> done);
TJobTask<void> JobThen(TJobTask<int> task, std::function<void(std::optional<int>)> done);
TJobTask<void> JobThen(TJobTask<QString> task, std::function<void(std::optional<QString>)> done);

// A task that gives `value` at once.
TJobTask<bool> JobResult(bool value);
TJobTask<int> JobResult(int value);
TJobTask<QString> JobResult(QString value);

template <typename T> T TJobQueue::WaitNested(const QString &name, TJobTask<T> task)
{
    // Shared: a quit ends the wait while the work still runs and writes its result later.
    const auto result = std::make_shared<std::optional<TJobResult<T>>>();
    const bool ended = waitFor(Start(
        name, JobThen(std::move(task), [result](std::optional<TJobResult<T>> given) { *result = std::move(given); })));
    if (!ended) {
        if constexpr (!std::is_void_v<T>)
            return T{};
        else
            return;
    }
    if (!*result)
        throw std::runtime_error("the work of a window failed: " + name.toStdString());
    if constexpr (!std::is_void_v<T>)
        return std::move(**result);
}
#endif // Q_MOC_RUN
