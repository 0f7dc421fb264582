#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/Wakeup.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// The await rule. Debian 12's compiler, GCC 12, mis-builds some coroutines: it destroys the temporaries of a
// co_await operand twice (argument temporaries of an awaited call, a task, lambda or wrapper built inside the
// expression), breaks an await inside a larger expression or a condition (`while (co_await ...)` crashes when it
// resumes), and moves from a member named in `co_return`. So every co_await in this program is a statement of its
// own or initialises a named variable, over named values only (`auto job = make(args); auto value = co_await
// job;`), and `co_return` returns a local copy. Comments elsewhere point here as "the await rule".

// Suspends for `duration` on the shared clock; ends early (returning false) when the token is cancelled.
QCoro::Task<bool> sleepFor(Clock::Duration duration, CancellationToken token = {});

namespace detail {
// Calls `elapsed` once `timeout` has passed on the shared clock, unless `stop` is cancelled first.
QCoro::Task<> callAfter(Clock::Duration timeout, std::function<void()> elapsed, CancellationToken stop);

template <typename T>
struct SharedTaskState {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
    Wakeup done;
};
template <>
struct SharedTaskState<void> {
    std::exception_ptr error;
    bool finished = false;
    Wakeup done;
};
}  // namespace detail

// A main-thread task that several callers may await and that can be cancelled. The work starts at once; every
// `result()` awaits the same run and sees the same value or error. Cancelling sets the token the work was given;
// the work ends at its next cancellation check. Copies share one run.
template <typename T = void>
class SharedTask {
public:
    using Work = std::function<QCoro::Task<T>(CancellationToken)>;

    SharedTask() = default;
    explicit SharedTask(Work work) : m_state(std::make_shared<detail::SharedTaskState<T>>())
    {
        start(std::move(work), m_state, m_token);
    }

    bool isValid() const { return m_state != nullptr; }
    bool isFinished() const { return m_state && m_state->finished; }
    void cancel() const { m_token.cancel(); }
    CancellationToken token() const { return m_token; }

    QCoro::Task<T> result() const
    {
        auto state = m_state;  // keeps the state alive while this waiter is suspended
        if (!state->finished)
            co_await qCoro(&state->done, &Wakeup::fired);
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>) {
            T value = *state->value;
            co_return value;
        }
    }

private:
    static QCoro::Task<> start(Work work, std::shared_ptr<detail::SharedTaskState<T>> state, CancellationToken token)
    {
        try {
            if constexpr (std::is_void_v<T>)
                co_await work(token);
            else {
                T value = co_await work(token);
                state->value = std::move(value);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finished = true;
        state->done.fire();
    }

    std::shared_ptr<detail::SharedTaskState<T>> m_state;
    CancellationToken m_token;
};

// Races `work` against a time-out on the shared clock. When the work wins, its value (or error) is returned and
// the timer is stopped; when the time-out wins, the work's token is cancelled and `TimeoutError(message)` is
// thrown. The work must honour its token for the loser to stop early.
template <typename T>
QCoro::Task<T> withTimeout(typename SharedTask<T>::Work work, Clock::Duration timeout,
                           QString timeoutMessage = QStringLiteral("The operation timed out."))
{
    SharedTask<T> task(std::move(work));
    if (!task.isFinished()) {
        CancellationToken timerToken;
        auto timedOut = std::make_shared<bool>(false);
        auto race = std::make_shared<Wakeup>();
        // Timer side: fires the race unless the work finished first.
        [](Clock::Duration d, CancellationToken t, std::shared_ptr<bool> flag, std::shared_ptr<Wakeup> w) -> QCoro::Task<> {
            const bool expired = co_await Clock::shared().sleepFor(d, t);
            if (expired) {
                *flag = true;
                w->fire();
            }
        }(timeout, timerToken, timedOut, race);
        // Work side.
        [](SharedTask<T> t, std::shared_ptr<Wakeup> w) -> QCoro::Task<> {
            try {
                co_await t.result();
            } catch (...) {
            }
            w->fire();
        }(task, race);
        if (!task.isFinished() && !*timedOut)
            co_await qCoro(race.get(), &Wakeup::fired);
        timerToken.cancel();
        if (*timedOut && !task.isFinished()) {
            task.cancel();
            throw TimeoutError(timeoutMessage);
        }
    }
    if constexpr (std::is_void_v<T>) {
        co_await task.result();
    } else {
        T value = co_await task.result();
        co_return value;
    }
}

// The form for a job already submitted to a serial queue (`submitCaught`, core/QueueOutcome.h): awaits it for at
// most `timeout` on the shared clock. Returns its value or rethrows its error; throws TimeoutError when the time
// runs out. Only the waiting stops: the queue runs the job to its end, and whatever the caller queues next waits
// behind it.
// (`Outcome` is a `QueueOutcome<T>`; named generically so that `withTimeout<T>(work, ...)` never needs it complete.)
template <typename Outcome>
auto withTimeout(QFuture<Outcome> job, Clock::Duration timeout) -> QCoro::Task<typename Outcome::Value>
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
        auto* watcher = new QFutureWatcher<Outcome>();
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
    Outcome outcome = job.result();
    co_return outcome.take();
}

}  // namespace vesk
