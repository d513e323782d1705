/*
 * An awaitable that runs a function on its own QThread while the GUI thread keeps going, then
 * resumes the waiting job through the job queue. When the queue is cancelled, nothing runs. Off
 * the GUI thread, or with no application, the work runs inline without suspending. The awaiter and
 * the worker thread share one TState. It carries the work, any exception and whether the work
 * started, and await_resume reads it.
 */
#include "commons_clients/system/OffGuiThread.h"

#include "commons_clients/settings/SettingsStore.h"
#include "commons_clients/system/JobQueue.h"

#include <QCoreApplication>
#include <QThread>

// Held through a shared_ptr so the worker thread's lambda keeps its own reference. `ran` is what
// await_resume returns.
struct TOffGuiThread::TState
{
    std::function<void()> work;
    std::exception_ptr failure;
    bool ran = false;
};

TOffGuiThread::TOffGuiThread(std::function<void()> work) : m_state(std::make_shared<TState>())
{
    m_state->work = std::move(work);
}

bool TOffGuiThread::await_ready()
{
    // Once cancelled, await_ready skips suspension and the work never runs. `ran` stays false, so
    // the co_await gives false.
    if (TJobQueue::Instance().Cancelled())
        return true;
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        return false;
    // Off the GUI thread already: the work simply runs.
    m_state->ran = true;
    try {
        m_state->work();
    } catch (...) {
        m_state->failure = std::current_exception();
    }
    return true;
}

void TOffGuiThread::await_suspend(std::coroutine_handle<> handle)
{
    TJobQueue &queue = TJobQueue::Instance();
    const TJobQueue::TJobId job = queue.Current();
    const std::shared_ptr<TState> state = m_state;
    state->ran = true;
    // The lambda captures `state` by value, so the worker owns a reference independent of this
    // awaiter.
    QThread *thread = QThread::create([state] {
        const TSettingsWritesMayFail mayFail; // as on the job's own thread
        try {
            state->work();
        } catch (...) {
            state->failure = std::current_exception();
        }
    });
    thread->setObjectName(QStringLiteral("job exchange"));
    queue.AddWorker(thread);
    // Queued to the queue's thread, since finished is emitted on the worker. The worker is
    // unregistered and joined before it is deleted, and only then is the job woken.
    QObject::connect(
        thread, &QThread::finished, &queue,
        [thread, job, handle] {
            TJobQueue &owner = TJobQueue::Instance();
            owner.RemoveWorker(thread);
            thread->wait();
            delete thread;
            owner.Wake(job, handle);
        },
        Qt::QueuedConnection);
    thread->start();
}

bool TOffGuiThread::await_resume()
{
    // The work's exception surfaces at the co_await, in the job.
    if (m_state->failure)
        std::rethrow_exception(m_state->failure);
    return m_state->ran;
}
