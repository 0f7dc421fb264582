#include "core/Async.h"

namespace vesk {

QCoro::Task<bool> sleepFor(Clock::Duration duration, CancellationToken token)
{
    const bool completed = co_await Clock::shared().sleepFor(duration, std::move(token));
    co_return completed;
}

namespace detail {

QCoro::Task<> callAfter(Clock::Duration timeout, std::function<void()> elapsed, CancellationToken stop)
{
    const bool slept = co_await Clock::shared().sleepFor(timeout, std::move(stop));  // the await rule, above
    if (slept)
        elapsed();
}

}  // namespace detail

}  // namespace vesk
