#pragma once

#include "commons_clients/system/JobQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qvtest {

// A task whose value the queue has no hand-over for (an enumeration) keeps it here, ending as true.
template <typename T> TJobTask<bool> keptIn(TJobTask<T> task, std::shared_ptr<std::optional<T>> value)
{
    value->emplace(co_await task);
    co_return true;
}

template <typename T> T runJob(TJobTask<T> task, int timeoutMs)
{
    struct TState
    {
        bool ended = false;
        std::optional<TJobResult<T>> result;
    };
    const auto state = std::make_shared<TState>();
    TJobQueue::Instance().Enqueue(QStringLiteral("test"),
                                  JobThen(std::move(task), [state](std::optional<TJobResult<T>> result) {
                                      state->ended = true;
                                      state->result = std::move(result);
                                  }));
    const QDeadlineTimer deadline(timeoutMs);
    while (!state->ended && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(state->ended) << "the job did not end in time";
    EXPECT_TRUE(!state->ended || state->result.has_value()) << "the job failed with an exception";
    if constexpr (!std::is_void_v<T>)
        return state->result.value_or(T());
}

// Runs the task as a job of the program's queue (as a command of another program would) and
// serves events until it has ended, as the program's loop would; its result. A job that does not
// end in time, or fails with an exception, is a failure of the test.
template <typename T> T RunJob(TJobTask<T> task, int timeoutMs = 120000)
{
    if constexpr (std::is_enum_v<T>) {
        const auto value = std::make_shared<std::optional<T>>();
        RunJob(keptIn(std::move(task), value), timeoutMs);
        return value->value_or(T());
    } else {
        return runJob(std::move(task), timeoutMs);
    }
}

// Serves events until every job of the queue has ended; false when one has not in time.
inline bool DrainJobs(int timeoutMs = 120000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (TJobQueue::Instance().Pending() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return TJobQueue::Instance().Pending() == 0;
}

} // namespace qvtest
