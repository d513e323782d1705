#include "commons_clients/system/EventServingWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>

#include <sys/socket.h>

namespace EventServingWait {

namespace {

std::atomic<bool> g_cancelled{false};
QMutex g_socketsMutex;
QSet<qintptr> g_sockets;

} // namespace

void CancelAll()
{
    g_cancelled = true;
    const QMutexLocker lock(&g_socketsMutex);
    // Shut down, not closed: the descriptor stays its owner's until it closes it.
    for (const qintptr descriptor : std::as_const(g_sockets))
        ::shutdown(int(descriptor), SHUT_RDWR);
}

bool Cancelled() { return g_cancelled; }

void Resume() { g_cancelled = false; }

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
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    const std::unique_ptr<QThread> worker(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    worker->setObjectName(QStringLiteral("server exchange"));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the program is asked to quit; the work is bounded by its own
    // deadlines, and a quit shuts its sockets down, so waiting for it here is short.
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace EventServingWait
