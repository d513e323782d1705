#pragma once

#include "commons_clients/system/JobQueue.h"

#include <QTimer>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

// Something a job waits for that another part of the program gives it on the GUI thread: the
// pages of its print, the user's answer. Copies share one event; the first Set counts. When the
// program quits, a wait gets the event's quit value at once.
template <typename T> class TJobEvent
{
    struct TState
    {
        std::optional<T> value;
        T quitValue;
        TJobQueue::TJobId job = 0;
        std::coroutine_handle<> waiter;
        quint64 quitRegistration = 0;

        explicit TState(T onQuit) : quitValue(std::move(onQuit)) {}
    };

public:
    explicit TJobEvent(T onQuit = T()) : m_state(std::make_shared<TState>(std::move(onQuit))) {}

    void Set(T value) const { set(m_state, std::move(value)); }
    bool IsSet() const { return m_state->value.has_value(); }
    // Set to `value` after `ms`, unless set before.
    void SetAfter(int ms, T value) const
    {
        std::weak_ptr<TState> weak = m_state;
        QTimer::singleShot(ms, &TJobQueue::Instance(), [weak, value] {
            if (const auto state = weak.lock())
                set(state, value);
        });
    }

    class TAwaiter
    {
    public:
        TAwaiter(std::shared_ptr<TState> state, bool aside) : m_state(std::move(state)), m_aside(aside) {}
        bool await_ready() const
        {
            if (!m_state->value && TJobQueue::Instance().Cancelled())
                m_state->value = m_state->quitValue;
            return m_state->value.has_value();
        }
        void await_suspend(std::coroutine_handle<> handle)
        {
            TJobQueue &queue = TJobQueue::Instance();
            m_state->job = queue.Current();
            m_state->waiter = handle;
            std::weak_ptr<TState> weak = m_state;
            m_state->quitRegistration = queue.OnQuit([weak] {
                if (const auto state = weak.lock()) {
                    state->quitRegistration = 0;
                    set(state, state->quitValue);
                }
            });
            queue.Suspending(m_state->job, m_aside);
        }
        T await_resume() const
        {
            if (m_state->quitRegistration != 0)
                TJobQueue::Instance().RemoveOnQuit(std::exchange(m_state->quitRegistration, 0));
            return *m_state->value;
        }

    private:
        std::shared_ptr<TState> m_state;
        bool m_aside;
    };

    // The job keeps its turn while it waits.
    TAwaiter operator co_await() const { return TAwaiter(m_state, false); }
    // The job gives its turn away while it waits (for the user): the jobs behind it go on.
    TAwaiter Aside() const { return TAwaiter(m_state, true); }

private:
    static void set(const std::shared_ptr<TState> &state, T value)
    {
        if (state->value)
            return;
        state->value = std::move(value);
        if (const std::coroutine_handle<> waiter = std::exchange(state->waiter, {}))
            TJobQueue::Instance().Wake(state->job, waiter);
    }

    std::shared_ptr<TState> m_state;
};
