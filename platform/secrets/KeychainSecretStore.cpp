/*
 * Runs each QtKeychain job on a worker thread and waits for its answer. run checks IsAvailable and
 * starts the thread on first use. It then queues a lambda onto m_context, which lives on that
 * thread; the lambda builds the job, and the job's finished signal fulfils a promise. The calling
 * thread waits on the matching future for up to kJobTimeoutMs. A time-out or an Unavailable answer
 * sets m_failed, and from then on IsAvailable is false for the life of the object. Read, Write and
 * Remove each reduce run's result to what they return.
 */
#include "platform/secrets/KeychainSecretStore.h"
#include "platform/system/SessionBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <future>

namespace {

constexpr int kJobTimeoutMs = 3000;

bool hasSessionBus() { return SessionBus::Reachable(); }

bool switchedOff()
{
    return qEnvironmentVariable("QUORVANE_SECRET_STORE").compare(QLatin1String("off"), Qt::CaseInsensitive) == 0;
}

} // namespace

TKeychainSecretStore::TKeychainSecretStore() = default;

TKeychainSecretStore::~TKeychainSecretStore()
{
    // If aboutToQuit has already stopped the thread, wait returns at once and both objects are
    // deleted.
    if (!m_thread)
        return;
    m_thread->quit();
    // A thread stuck in a bus call is left alone rather than destroyed while it runs.
    if (m_thread->wait(kJobTimeoutMs)) {
        delete m_context;
        delete m_thread;
    }
}

bool TKeychainSecretStore::ensureThread()
{
    // The mutex keeps two first callers from making two threads.
    QMutexLocker lock(&m_mutex);
    if (m_thread)
        return m_thread->isRunning();
    QCoreApplication *app = QCoreApplication::instance();
    // The aboutToQuit hook below needs the application object.
    if (!app)
        return false;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("SecretStore"));
    m_context = new QObject;
    // With the context on the worker, invokeMethod queues the job lambda onto that thread's event
    // loop.
    m_context->moveToThread(m_thread);
    // The thread ends with the application, before static objects go.
    QObject::connect(
        app, &QCoreApplication::aboutToQuit, m_thread,
        [t = m_thread] {
            t->quit();
            t->wait(kJobTimeoutMs);
        },
        Qt::DirectConnection);
    m_thread->start();
    return true;
}

bool TKeychainSecretStore::IsAvailable()
{
    // The environment switch is tested first. Once m_failed is set, the bus is not asked again.
    return !switchedOff() && !m_failed.load() && hasSessionBus() && QCoreApplication::instance();
}

ISecretStore::TReadResult TKeychainSecretStore::run(TJob job, const QString &key, const QString &value)
{
    if (!IsAvailable() || !ensureThread())
        return {};
    // Shared, because the job can finish after run has timed out and returned. The copies held by
    // the lambdas keep the promise alive until then.
    auto promise = std::make_shared<std::promise<TReadResult>>();
    std::future<TReadResult> result = promise->get_future();
    const QString service = QString::fromLatin1(ServiceName);
    QMetaObject::invokeMethod(m_context, [promise, job, key, value, service] {
        QKeychain::Job *j = nullptr;
        if (job == TJob::Read) {
            j = new QKeychain::ReadPasswordJob(service);
        } else if (job == TJob::Write) {
            auto *w = new QKeychain::WritePasswordJob(service);
            w->setTextData(value);
            j = w;
        } else {
            j = new QKeychain::DeletePasswordJob(service);
        }
        j->setAutoDelete(true);
        j->setInsecureFallback(false);
        j->setKey(key);
        QObject::connect(j, &QKeychain::Job::finished, [promise, job](QKeychain::Job *done) {
            TReadResult r;
            switch (done->error()) {
            case QKeychain::NoError:
                // Found also means that a Write or Remove succeeded; Write and Remove read it that
                // way.
                r.status = TStatus::Found;
                if (job == TJob::Read)
                    r.value = static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
                break;
            case QKeychain::EntryNotFound:
                r.status = TStatus::NotFound;
                break;
            default:
                // Any error other than a missing entry counts as Unavailable, and run then marks
                // the store failed.
                r.status = TStatus::Unavailable;
                break;
            }
            promise->set_value(r);
        });
        j->start();
    });
    // After a time-out the store is marked failed, so later calls return at once instead of each
    // waiting 3 s.
    if (result.wait_for(std::chrono::milliseconds(kJobTimeoutMs)) != std::future_status::ready) {
        m_failed = true;
        return {};
    }
    const TReadResult r = result.get();
    if (r.status == TStatus::Unavailable)
        m_failed = true;
    return r;
}

ISecretStore::TReadResult TKeychainSecretStore::Read(const QString &key) { return run(TJob::Read, key, QString()); }

bool TKeychainSecretStore::Write(const QString &key, const QString &value)
{
    return run(TJob::Write, key, value).status == TStatus::Found;
}

bool TKeychainSecretStore::Remove(const QString &key)
{
    const TStatus s = run(TJob::Remove, key, QString()).status;
    // A missing entry counts as removed.
    return s == TStatus::Found || s == TStatus::NotFound;
}
