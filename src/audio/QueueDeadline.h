#pragma once

#include "core/Async.h"
#include "core/SerialExecutor.h"
#include "core/Wakeup.h"

#include <QCoroFuture>
#include <QFuture>
#include <QFutureWatcher>
#include <functional>
#include <memory>
#include <exception>
#include <optional>
#include <type_traits>

namespace vesk {

// What a queue job produced: its value, or the error it threw.
template <typename T>
struct QueueOutcome {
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
    std::exception_ptr error;

    void take()
    {
        if (error)
            std::rethrow_exception(error);
    }
};

// Submits a job that may throw to a capture queue. Its error comes back as part of the result instead of through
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

namespace detail {
// Calls `elapsed` once `timeout` has passed on the shared clock, unless `stop` is cancelled first.
QCoro::Task<> callAfter(Clock::Duration timeout, std::function<void()> elapsed, CancellationToken stop);
}  // namespace detail

// Awaits a job already submitted to a capture queue for at most `timeout` on the shared clock. Returns its value
// or rethrows its error; throws TimeoutError when the time runs out. The job itself is not stopped: the queue runs
// it to its end, and whatever the caller queues next waits behind it.
template <typename T>
QCoro::Task<T> awaitWithin(QFuture<QueueOutcome<T>> job, Clock::Duration timeout)
{
    if (!job.isFinished()) {
        // The job's end and the deadline race to fire one wakeup, and only the first may fire it: an awaited
        // signal that fires twice resumes its awaiter twice. Once the job has ended, the deadline's sleep is
        // cancelled, so that no sleeper outlives the wait it served.
        auto wakeup = std::make_shared<Wakeup>();
        auto decided = std::make_shared<bool>(false);
        auto timedOut = std::make_shared<bool>(false);
        auto decide = [wakeup, decided](bool byDeadline, const std::shared_ptr<bool>& flag) {
            if (*decided)
                return;
            *decided = true;
            *flag = byDeadline;
            wakeup->fire();
        };
        // Deleted later, never here: this coroutine may resume inside the watcher's own signal.
        auto* watcher = new QFutureWatcher<QueueOutcome<T>>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, wakeup.get(),
                         [decide, timedOut] { decide(false, timedOut); });
        watcher->setFuture(job);
        CancellationToken stopDeadline;
        detail::callAfter(timeout, [decide, timedOut] { decide(true, timedOut); }, stopDeadline);
        if (!*decided)
            co_await qCoro(wakeup.get(), &Wakeup::fired);
        stopDeadline.cancel();
        watcher->disconnect();
        watcher->deleteLater();
        if (*timedOut)
            throw TimeoutError();
    }
    QueueOutcome<T> outcome = job.result();
    co_return outcome.take();
}

}  // namespace vesk
