#include "commons_clients/system/EventServingWait.h"

#include "commons_clients/system/CommonsLog.h"
#include "commons_clients/system/JobQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <sys/socket.h>

namespace EventServingWait {

namespace {

std::atomic<bool> g_cancelled{false};
QMutex g_socketsMutex;
QSet<qintptr> g_sockets;

// Waits of the GUI thread on its stack: each click taken during a wait may start another, nested
// one.
int g_waiting = 0;

// A window closed while a wait runs (a user's click, a pipe command) is freed only once no wait
// is left on the stack: the code that waits may be that window's own and use it when its
// exchange has ended. Windows closed this way stay hidden until then. An object a job has pinned
// is held the same way until the job lets it go.
class TDeletionHold : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::DeferredDelete)
            return false;
        if (!(watched->isWidgetType() && m_waits > 0) && !m_pinned.contains(watched))
            return false;
        if (!m_held.contains(watched))
            m_held << watched;
        return true;
    }

    void WaitStarted()
    {
        if (m_waits++ == 0)
            update();
    }
    void WaitEnded()
    {
        if (--m_waits == 0)
            releaseAndUpdate();
    }
    void Pin(QObject *object)
    {
        ++m_pinned[object];
        update();
    }
    void Unpin(QObject *object)
    {
        const auto it = m_pinned.find(object);
        if (it == m_pinned.end() || --it.value() > 0)
            return;
        m_pinned.erase(it);
        releaseAndUpdate();
    }

private:
    // Frees them as it was asked for, now from the code that waited; those still held go again.
    void releaseAndUpdate()
    {
        const QList<QPointer<QObject>> held = std::exchange(m_held, {});
        for (const QPointer<QObject> &object : held)
            if (object)
                object->deleteLater();
        update();
    }
    void update()
    {
        QCoreApplication *application = QCoreApplication::instance();
        const bool needed = m_waits > 0 || !m_pinned.isEmpty() || !m_held.isEmpty();
        if (!application || needed == m_installed)
            return;
        m_installed = needed;
        if (needed)
            application->installEventFilter(this);
        else
            application->removeEventFilter(this);
    }

    int m_waits = 0;
    QHash<QObject *, int> m_pinned;
    QList<QPointer<QObject>> m_held;
    bool m_installed = false;
};

TDeletionHold &deletionHold()
{
    static TDeletionHold hold;
    return hold;
}

// The nested waits on the GUI thread's stack, each with what makes it return at a quit. Touched
// on the GUI thread only.
std::map<quint64, std::function<void()>> g_nested;
quint64 g_nextNestedId = 1;

bool onGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Tells one wait to return, when it is still there.
void quitNested(quint64 id)
{
    const auto it = g_nested.find(id);
    if (it == g_nested.end() || !it->second)
        return;
    // Called once: its wait may outlast the call by a few events.
    const std::function<void()> quit = std::exchange(it->second, {});
    quit();
}

} // namespace

void CancelAll()
{
    g_cancelled = true;
    {
        const QMutexLocker lock(&g_socketsMutex);
        // Shut down, not closed: the descriptor stays its owner's until it closes it.
        for (const qintptr descriptor : std::as_const(g_sockets))
            ::shutdown(int(descriptor), SHUT_RDWR);
    }
    if (!onGuiThread())
        return;
    TJobQueue::Instance().CancelAll();
    // Innermost first; a quit may end other waits, so each is looked up again before its call.
    std::vector<quint64> ids;
    for (const auto &entry : g_nested)
        ids.push_back(entry.first);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        quitNested(*it);
}

TNestedWait::TNestedWait(std::function<void()> quit)
{
    if (!onGuiThread())
        return;
    m_id = g_nextNestedId++;
    g_nested.emplace(m_id, std::move(quit));
    ++g_waiting;
    deletionHold().WaitStarted();
    if (g_cancelled)
        // Started after the quit: it returns as soon as its loop runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [id = m_id] { quitNested(id); }, Qt::QueuedConnection);
}

TNestedWait::~TNestedWait()
{
    if (m_id == 0)
        return;
    g_nested.erase(m_id);
    --g_waiting;
    deletionHold().WaitEnded();
}

TDeletionPin::TDeletionPin(QObject *object) : m_object(object && onGuiThread() ? object : nullptr)
{
    if (m_object)
        deletionHold().Pin(m_object);
}

TDeletionPin::~TDeletionPin()
{
    if (m_object)
        deletionHold().Unpin(m_object);
}

bool Cancelled() { return g_cancelled; }

bool Waiting() { return g_waiting > 0; }

void Resume()
{
    g_cancelled = false;
    TJobQueue::Instance().Resume();
}

void TCancellableSocket::Watch(qintptr descriptor)
{
    if (descriptor == m_descriptor)
        return;
    const QMutexLocker lock(&g_socketsMutex);
    if (m_descriptor >= 0)
        g_sockets.remove(m_descriptor);
    m_descriptor = descriptor;
    if (m_descriptor < 0)
        return;
    g_sockets.insert(m_descriptor);
    if (g_cancelled)
        ::shutdown(int(m_descriptor), SHUT_RDWR);
}

void Run(const std::function<void()> &work)
{
    if (g_cancelled)
        return;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        work();
        return;
    }
    QEventLoop loop;
    const TNestedWait nested([&loop] { loop.quit(); });
    std::exception_ptr failure;
    const std::unique_ptr<QThread> worker(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    worker->setObjectName(QStringLiteral("server exchange"));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    // The user's clicks and keys go through too: the windows stay usable and the tray's Quit can be
    // chosen while the exchange runs.
    loop.exec();
    // The loop also ends when the program is asked to quit; the work is bounded by its own
    // deadlines, and a quit shuts its sockets down, so waiting for it here is short.
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace EventServingWait
