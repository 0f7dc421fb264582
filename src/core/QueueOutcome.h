#pragma once

#include "core/SerialExecutor.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <exception>
#include <optional>
#include <type_traits>

namespace vesk {

// What a queue job produced: its value, or the error it threw.
template <typename T>
struct QueueOutcome {
    using Value = T;
    std::optional<T> value;
    std::exception_ptr error;

    T take()
    {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct QueueOutcome<void> {
    using Value = void;
    std::exception_ptr error;

    void take()
    {
        if (error)
            std::rethrow_exception(error);
    }
};

// Submits a job that may throw to a serial queue (`withTimeout` in core/Async.h awaits it within a time limit). Its error comes back as part of the result instead of through
// the future: awaiting a future that carries an exception can catch it between "cancelled" and "finished", and the
// rethrow then leaves the future's internal lock held, which dead-locks whoever touches the future next.
template <typename F>
auto submitCaught(SerialExecutor& queue, F&& job)
{
    using R = std::invoke_result_t<std::decay_t<F>>;
    return queue.run([job = std::forward<F>(job)]() mutable {
        QueueOutcome<R> outcome;
        try {
            if constexpr (std::is_void_v<R>)
                job();
            else
                outcome.value.emplace(job());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

// Awaits a submitted job; returns its value or rethrows its error on the awaiting thread.
template <typename T>
QCoro::Task<T> awaitOutcome(QFuture<QueueOutcome<T>> job)
{
    QueueOutcome<T> outcome = co_await job;
    co_return outcome.take();
}

}  // namespace vesk
