/*
 * Runs token refreshes on the global thread pool and lets several threads wait on one. Start hands
 * the work to the pool along with a shared reference to the refresh, the task stores its result
 * through finish, and Wait blocks until that result is there or the wait is cancelled. Join keeps
 * one running refresh per slot, so concurrent callers share it.
 */
#include "transports/oauth/TokenRefresh.h"

#include "commons_clients/system/EventServingWait.h"
#include "transports/oauth/OAuthConnectThread.h"

#include <QThreadPool>

#include <chrono>
#include <exception>

namespace {

// How often a waiter looks whether the program quits meanwhile.
constexpr std::chrono::milliseconds kWaitStep{100};

} // namespace

TTokenRefresh::TResult TTokenRefresh::ThroughEndpoint(int kind, const QString &refreshToken, const QString &proxyLogin,
                                                      const QString &proxyPassword, const QString &proxyHost,
                                                      const QString &proxyPort, bool useProxy)
{
    TOAuthConnectThread refresh(true, kind, refreshToken, proxyLogin, proxyPassword, proxyHost, proxyPort, useProxy);
    refresh.Execute();
    TResult result;
    result.Connected = refresh.Connected();
    result.Error = refresh.Error();
    // Tokens and expiry are copied only on success; the error is kept either way.
    if (result.Connected) {
        result.AccessToken = refresh.AccessToken();
        result.ExpiresIn = refresh.ExpiresIn();
        result.RefreshToken = refresh.RefreshToken();
    }
    return result;
}

std::shared_ptr<TTokenRefresh> TTokenRefresh::Start(TWork work)
{
    auto refresh = std::make_shared<TTokenRefresh>();
    // The task holds the refresh: it ends whether or not anybody still waits for it.
    QThreadPool::globalInstance()->start([refresh, work = std::move(work)] {
        TResult result;
        // Exceptions become a critical error result, so every task reaches finish and no waiter
        // stays blocked.
        try {
            result = work();
        } catch (const std::exception &exception) {
            result = TResult();
            result.Error.SetErrorMessage(QString::fromUtf8(exception.what()));
            result.Error.SetErrorLevel(elCritical);
        } catch (...) {
            result = TResult();
            result.Error.SetErrorMessage(QStringLiteral("The token refresh failed"));
            result.Error.SetErrorLevel(elCritical);
        }
        refresh->finish(std::move(result));
    });
    return refresh;
}

std::shared_ptr<TTokenRefresh> TTokenRefresh::Join(std::shared_ptr<TTokenRefresh> &slot, std::mutex &mutex, TWork work)
{
    const std::lock_guard<std::mutex> lock(mutex);
    // A finished refresh in the slot is replaced, so a later call starts a new exchange instead of
    // reusing an old result.
    if (!slot || slot->Finished())
        slot = Start(std::move(work));
    return slot;
}

void TTokenRefresh::finish(TResult result)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_result = std::move(result);
        m_finished = true;
    }
    // Notified after the lock is released. The flag was set under the lock, so a waiter cannot
    // miss the end.
    m_ended.notify_all();
}

bool TTokenRefresh::Finished() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

bool TTokenRefresh::Wait(TResult &result)
{
    // On the GUI thread the wait runs beside the event loop; elsewhere it runs here.
    EventServingWait::Run([this] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Wakes at least every 100 ms to check for cancellation, even without a notification.
        while (!m_finished && !EventServingWait::Cancelled())
            m_ended.wait_for(lock, kWaitStep);
    });
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Still unfinished here means the wait was given up. The task goes on and stores its result
    // later.
    if (!m_finished)
        return false;
    result = m_result;
    return true;
}
