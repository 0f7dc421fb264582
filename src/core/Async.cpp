#include "core/Async.h"

namespace vesk {

QCoro::Task<bool> sleepFor(Clock::Duration duration, CancellationToken token)
{
    const bool completed = co_await Clock::shared().sleepFor(duration, std::move(token));
    co_return completed;
}

}  // namespace vesk
