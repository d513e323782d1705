/*
 * Reads one message on a background thread and hands the outcome to the owning thread. run lowers
 * the priority and calls Execute, which publishes the record, the success flag or the error text
 * under m_lock; the getters read them under the same lock. A read that ends through interruption,
 * or because the account or message is missing, leaves success false and the error text empty.
 */
#include "client/viewer/CacheThread.h"

#include <QMutexLocker>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace {

QString className(const std::exception &exception)
{
    // __cxa_demangle returns a malloc'd buffer and sets status to 0 only on success, so otherwise
    // the raw type name is used; free accepts the null it may return.
    int status = 0;
    char *demangled = abi::__cxa_demangle(typeid(exception).name(), nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : typeid(exception).name());
    std::free(demangled);
    return name;
}

} // namespace

TCacheThread::TCacheThread(const QString &messageForCache, IGWAccountPtr gwAccount, QObject *parent)
    : QThread(parent), threadMessageId(messageForCache), threadAccount(std::move(gwAccount))
{
}

TCacheThread::~TCacheThread()
{
    // Interruption is requested before waiting, so Execute stops at its next check instead of
    // saving every remaining attachment.
    requestInterruption();
    wait();
    // A result nobody took keeps no files on disk.
    if (fResultCacheMessage)
        fResultCacheMessage->DeleteFiles();
}

bool TCacheThread::IsSuccess() const
{
    QMutexLocker locker(&m_lock);
    return FIsSuccess;
}

QString TCacheThread::ErrorMessage() const
{
    QMutexLocker locker(&m_lock);
    return fErrorMessage;
}

std::unique_ptr<TCachedMessage> TCacheThread::TakeResultCacheMessage()
{
    QMutexLocker locker(&m_lock);
    return std::move(fResultCacheMessage);
}

void TCacheThread::run()
{
    setPriority(QThread::LowPriority);
    Execute();
}

void TCacheThread::Execute()
{
    try {
        if (isInterruptionRequested() || !threadAccount)
            return;
        const IGWMessagePtr message = threadAccount->GetMessage(threadMessageId);
        if (!message || isInterruptionRequested())
            return;
        std::unique_ptr<TCachedMessage> cached =
            TCachedMessage::Read(message, false, [this] { return isInterruptionRequested(); });
        if (!cached)
            return;
        cached->MessageId = threadMessageId;
        // The lock is taken only to publish, so a reader never sees the success flag set without
        // its record.
        QMutexLocker locker(&m_lock);
        fResultCacheMessage = std::move(cached);
        FIsSuccess = true;
    } catch (const std::exception &exception) {
        QMutexLocker locker(&m_lock);
        fErrorMessage = QStringLiteral("%1: %2").arg(className(exception), QString::fromUtf8(exception.what()));
    } catch (...) {
        QMutexLocker locker(&m_lock);
        fErrorMessage = QStringLiteral("Exception: unknown error");
    }
}
