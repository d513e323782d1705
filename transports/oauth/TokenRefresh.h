#pragma once

#include "commons_clients/records/ErrorObject.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// One access-token refresh on a thread of the application's pool that outlives whoever started
// it. Waiters hold no lock while they wait; the GUI thread waits in the shared server wait, so
// it goes on answering the pipe and the user; a waiter that gives up (the program quits) leaves
// the refresh to end by itself: a quit ends its exchange. The program's exit lets the pool end
// while the application still delivers the events that needs.
class TTokenRefresh
{
public:
    struct TResult
    {
        bool Connected = false;
        QString AccessToken;
        int ExpiresIn = 0;
        QString RefreshToken; // the token to use next time (a provider may rotate it)
        TErrorObject Error;
    };
    using TWork = std::function<TResult()>;

    // One refresh through the token endpoint of kind (TOAuthKind) on the calling thread.
    static TResult ThroughEndpoint(int kind, const QString &refreshToken, const QString &proxyLogin,
                                   const QString &proxyPassword, const QString &proxyHost, const QString &proxyPort,
                                   bool useProxy);

    // Starts work on the pool.
    static std::shared_ptr<TTokenRefresh> Start(TWork work);
    // The refresh in slot when one still runs, else a new one of work put there: callers of one
    // connection share a refresh instead of queueing for it. The slot is guarded by mutex.
    static std::shared_ptr<TTokenRefresh> Join(std::shared_ptr<TTokenRefresh> &slot, std::mutex &mutex, TWork work);

    // True with the result once the refresh ended; false when the wait was given up first (the
    // program quits, or a wait of the GUI thread cannot be nested that deep).
    bool Wait(TResult &result);
    bool Finished() const;

private:
    void finish(TResult result);

    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_finished = false;
    TResult m_result;
};
