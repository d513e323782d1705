#include "commons_clients/system/JobQueue.h"

#include "commons_clients/settings/SettingsStore.h"
#include "commons_clients/system/CommonsLog.h"
#include "commons_clients/system/EventServingWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <utility>

TJobQueue &TJobQueue::Instance()
{
    // Lives as long as the program: a worker that ends after everything else posts to it still.
    static TJobQueue *queue = new TJobQueue;
    return *queue;
}

TJobTask<void> TJobQueue::runRoot(TJobTask<void> task, QString name)
{
    // A job's failure is its own: it is logged, and the jobs behind it go on.
    try {
        co_await task;
    } catch (const std::exception &e) {
        qCWarning(lcCommons).noquote() << "job failed:" << name << e.what();
    } catch (...) {
        qCWarning(lcCommons).noquote() << "job failed:" << name;
    }
}

TJobQueue::TJobId TJobQueue::add(const QString &name, TJobTask<void> task, bool queued)
{
    const TJobId id = m_nextId++;
    TJob &job = m_jobs[id];
    job.name = name;
    job.queued = queued;
    job.parent = queued ? 0 : Current();
    job.root = runRoot(std::move(task), name);
    return id;
}

TJobQueue::TJobId TJobQueue::Enqueue(const QString &name, TJobTask<void> task)
{
    const TJobId id = add(name, std::move(task), true);
    m_waiting.push_back(id);
    // Started from the event loop, never inside the caller's code.
    postServeNext();
    return id;
}

TJobQueue::TJobId TJobQueue::Start(const QString &name, TJobTask<void> task)
{
    const TJobId id = add(name, std::move(task), false);
    TJob &job = m_jobs.at(id);
    job.started = true;
    resumeJob(id, job.root.Handle());
    postServeNext();
    return id;
}

TJobQueue::TJobId TJobQueue::Current() const { return m_running.empty() ? 0 : m_running.back(); }

bool TJobQueue::InBackgroundJob() const
{
    for (TJobId job = Current(); job != 0;) {
        const auto it = m_jobs.find(job);
        if (it == m_jobs.end())
            return false;
        if (it->second.queued)
            return true;
        job = it->second.parent;
    }
    return false;
}

void TJobQueue::Suspending(TJobId id, bool aside)
{
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end() || !aside)
        return;
    it->second.aside = true;
    if (m_turn == id) {
        m_turn = 0;
        postServeNext();
    }
}

void TJobQueue::Wake(TJobId id, std::coroutine_handle<> handle)
{
    QMetaObject::invokeMethod(
        this, [this, id, handle] { deliver(id, handle); }, Qt::QueuedConnection);
}

void TJobQueue::deliver(TJobId id, std::coroutine_handle<> handle)
{
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    TJob &job = it->second;
    if (job.aside) {
        job.aside = false;
        if (job.queued && !m_cancelled) {
            // Back from the user's answer: it goes on when it has the turn again.
            job.resumeAt = handle;
            m_returning.push_back(id);
            serveNext();
            return;
        }
    }
    if (!mayRunNow(id)) {
        m_deferred.emplace_back(id, handle);
        return;
    }
    resumeJob(id, handle);
    serveNext();
}

bool TJobQueue::mayRunNow(TJobId id) const
{
    if (m_running.empty())
        return true;
    // Inside the code of a job (a loop it runs nested) only that job and what it started go on.
    const TJobId running = m_running.back();
    for (TJobId job = id; job != 0;) {
        if (job == running)
            return true;
        const auto it = m_jobs.find(job);
        job = it == m_jobs.end() ? 0 : it->second.parent;
    }
    return false;
}

void TJobQueue::resumeJob(TJobId id, std::coroutine_handle<> handle)
{
    // A job has nobody to tell about a setting it cannot store: the value is kept for this run.
    const TSettingsWritesMayFail mayFail;
    m_running.push_back(id);
    handle.resume();
    m_running.pop_back();
    finishIfDone(id);
    if (m_running.empty())
        redeliverDeferred();
}

void TJobQueue::finishIfDone(TJobId id)
{
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end() || !it->second.root.Done())
        return;
    // The frame may still be on the stack of a caller (a task it started runs on); it goes once
    // the code has returned to the loop.
    if (std::find(m_running.begin(), m_running.end(), id) != m_running.end())
        return;
    if (m_turn == id)
        m_turn = 0;
    m_jobs.erase(it);
    emit JobFinished(id);
    postServeNext();
}

void TJobQueue::redeliverDeferred()
{
    if (m_deferred.empty())
        return;
    const auto deferred = std::exchange(m_deferred, {});
    for (const auto &[job, handle] : deferred)
        QMetaObject::invokeMethod(
            this, [this, job = job, handle = handle] { deliver(job, handle); }, Qt::QueuedConnection);
}

void TJobQueue::postServeNext()
{
    if (m_servePosted)
        return;
    m_servePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_servePosted = false;
            serveNext();
        },
        Qt::QueuedConnection);
}

void TJobQueue::serveNext()
{
    // One job has the turn; one that steps aside or ends gives it to the next.
    while (m_turn == 0 && m_running.empty()) {
        TJobId id = 0;
        std::coroutine_handle<> at;
        if (!m_returning.empty()) {
            id = m_returning.front();
            m_returning.pop_front();
            const auto it = m_jobs.find(id);
            if (it == m_jobs.end())
                continue;
            at = std::exchange(it->second.resumeAt, {});
        } else if (!m_cancelled && !m_waiting.empty()) {
            id = m_waiting.front();
            m_waiting.pop_front();
            TJob &job = m_jobs.at(id);
            job.started = true;
            at = job.root.Handle();
        } else {
            return;
        }
        m_turn = id;
        resumeJob(id, at);
    }
}

bool TJobQueue::waitFor(TJobId id)
{
    // The window's own wait. A quit ends it at once, since a blocking call of the work may not
    // return for long: the work holds what it uses of the window (TDeletionPin), and the end of
    // the program lets it run out (Drain).
    const EventServingWait::TNestedWait nested;
    while (m_jobs.count(id) != 0) {
        if (m_cancelled)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void TJobQueue::AddWorker(QThread *thread) { m_workers.append(thread); }

void TJobQueue::RemoveWorker(QThread *thread) { m_workers.removeAll(thread); }

quint64 TJobQueue::OnQuit(std::function<void()> quit)
{
    if (m_cancelled) {
        quit();
        return 0;
    }
    const quint64 id = m_nextQuit++;
    m_onQuit.emplace(id, std::move(quit));
    return id;
}

void TJobQueue::RemoveOnQuit(quint64 registration) { m_onQuit.erase(registration); }

void TJobQueue::CancelAll()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    // Each is called once; one may remove others.
    while (!m_onQuit.empty()) {
        auto it = m_onQuit.begin();
        const std::function<void()> quit = std::move(it->second);
        m_onQuit.erase(it);
        if (quit)
            quit();
    }
}

void TJobQueue::Resume() { m_cancelled = false; }

bool TJobQueue::Drain(int ms)
{
    CancelAll();
    // Queued jobs that never started go; what they were given stays for the next start.
    for (const TJobId id : std::exchange(m_waiting, {}))
        m_jobs.erase(id);
    const QDeadlineTimer deadline(ms);
    for (;;) {
        QCoreApplication::sendPostedEvents(this);
        for (const TJobId id : std::exchange(m_returning, {})) {
            const auto it = m_jobs.find(id);
            if (it != m_jobs.end())
                resumeJob(id, std::exchange(it->second.resumeAt, {}));
        }
        if (m_jobs.empty() && m_workers.isEmpty())
            return true;
        if (deadline.hasExpired()) {
            for (const auto &[id, job] : m_jobs)
                qCWarning(lcCommons).noquote() << "job still running at the end:" << job.name;
            return false;
        }
        // The jobs' threads end soon: their sockets are shut down and no exchange starts.
        if (!m_workers.isEmpty())
            m_workers.constFirst()->wait(QDeadlineTimer(qMin<qint64>(deadline.remainingTime(), 20)));
        else
            QThread::msleep(5);
    }
}

namespace {

template <typename T> TJobTask<void> then(TJobTask<T> task, std::function<void(std::optional<TJobResult<T>>)> done)
{
    std::optional<TJobResult<T>> result;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            result.emplace(true);
        } else {
            result.emplace(co_await task);
        }
    } catch (const std::exception &e) {
        qCWarning(lcCommons).noquote() << "job failed:" << e.what();
    } catch (...) {
        qCWarning(lcCommons).noquote() << "job failed";
    }
    done(std::move(result));
}

template <typename T> TJobTask<T> given(T value) { co_return value; }

} // namespace

TJobTask<void> JobThen(TJobTask<void> task, std::function<void(std::optional<bool>)> done)
{
    return then<void>(std::move(task), std::move(done));
}

TJobTask<void> JobThen(TJobTask<bool> task, std::function<void(std::optional<bool>)> done)
{
    return then<bool>(std::move(task), std::move(done));
}

TJobTask<void> JobThen(TJobTask<int> task, std::function<void(std::optional<int>)> done)
{
    return then<int>(std::move(task), std::move(done));
}

TJobTask<void> JobThen(TJobTask<QString> task, std::function<void(std::optional<QString>)> done)
{
    return then<QString>(std::move(task), std::move(done));
}

TJobTask<bool> JobResult(bool value) { return given(value); }
TJobTask<int> JobResult(int value) { return given(value); }
TJobTask<QString> JobResult(QString value) { return given(std::move(value)); }
