#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/Wakeup.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// Suspends for `duration` on the shared clock; ends early (returning false) when the token is cancelled.
QCoro::Task<bool> sleepFor(Clock::Duration duration, CancellationToken token = {});

namespace detail {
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

}  // namespace vesk
