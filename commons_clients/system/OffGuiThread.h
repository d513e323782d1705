#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

// `co_await TOffGuiThread(work)` in a job: the work (a blocking exchange, a file to write) runs on
// a thread of its own while the GUI thread goes on with everything else, and the job goes on when
// it has ended. Gives false, without running the work, once the program quits; an exception of
// the work is thrown where the job waits. The work must not touch widgets, and whatever it uses
// must outlive it (the job's own variables do).
class TOffGuiThread
{
public:
    explicit TOffGuiThread(std::function<void()> work);

    bool await_ready();
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume();

private:
    struct TState;
    std::shared_ptr<TState> m_state;
};
