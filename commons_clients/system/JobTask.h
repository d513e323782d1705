#pragma once

// moc does not read the coroutine headers; it needs none of this.
#ifndef Q_MOC_RUN

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// One step of background work that may wait (for a server, for printed pages, for the user) without
// blocking the GUI thread and without a nested event loop: a coroutine that starts when it is
// awaited (or when TJobQueue runs it) and gives its result, or its exception, to the one awaiting
// it. Every part of a task runs on the GUI thread; what blocks runs in TOffGuiThread.
//
// Write tasks as free functions or member functions whose parameters are values (or references to
// objects that outlive the task); a lambda coroutine with captures loses them at its first wait.
// A lambda that captures by copy is never a temporary inside a co_await expression (name it
// first): the compiler in use destroys such a temporary twice.
template <typename T = void> class TJobTask;

namespace JobTaskDetail {

template <typename Promise> struct TFinalAwaiter
{
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) noexcept
    {
        // The one awaiting this task goes on at once; a task nobody awaits just stops.
        if (const std::coroutine_handle<> next = done.promise().continuation)
            return next;
        return std::noop_coroutine();
    }
    void await_resume() noexcept {}
};

template <typename T> struct TPromiseBase
{
    std::coroutine_handle<> continuation;
    std::exception_ptr failure;

    TJobTask<T> get_return_object() noexcept;
    std::suspend_always initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept { return TFinalAwaiter<typename TJobTask<T>::promise_type>(); }
    void unhandled_exception() noexcept { failure = std::current_exception(); }
};

template <typename T> struct TPromise : TPromiseBase<T>
{
    std::optional<T> value;
    template <typename U> void return_value(U &&result) { value.emplace(std::forward<U>(result)); }
    T take() { return std::move(*value); }
};

template <> struct TPromise<void> : TPromiseBase<void>
{
    void return_void() noexcept {}
    void take() {}
};

} // namespace JobTaskDetail

template <typename T> class [[nodiscard]] TJobTask
{
public:
    using promise_type = JobTaskDetail::TPromise<T>;

    TJobTask() = default;
    explicit TJobTask(std::coroutine_handle<promise_type> handle) : m_handle(handle) {}
    TJobTask(TJobTask &&other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    TJobTask &operator=(TJobTask &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    TJobTask(const TJobTask &) = delete;
    TJobTask &operator=(const TJobTask &) = delete;
    ~TJobTask() { reset(); }

    bool Valid() const { return bool(m_handle); }
    bool Done() const { return !m_handle || m_handle.done(); }
    // Where the task starts or goes on (TJobQueue resumes it there).
    std::coroutine_handle<> Handle() const { return m_handle; }

    bool await_ready() const noexcept { return !m_handle || m_handle.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        m_handle.promise().continuation = awaiting;
        return m_handle;
    }
    T await_resume()
    {
        promise_type &promise = m_handle.promise();
        if (promise.failure)
            std::rethrow_exception(promise.failure);
        return promise.take();
    }

private:
    void reset()
    {
        if (m_handle)
            m_handle.destroy();
        m_handle = {};
    }

    std::coroutine_handle<promise_type> m_handle;
};

template <typename T> TJobTask<T> JobTaskDetail::TPromiseBase<T>::get_return_object() noexcept
{
    using Promise = typename TJobTask<T>::promise_type;
    return TJobTask<T>(std::coroutine_handle<Promise>::from_promise(static_cast<Promise &>(*this)));
}

// A task that gives `value` at once.
template <typename T> TJobTask<std::decay_t<T>> JobResult(T value) { co_return value; }

#endif // Q_MOC_RUN
