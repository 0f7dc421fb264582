#include "core/Async.h"

namespace vesk {

QCoro::Task<bool> sleepFor(Clock::Duration duration, CancellationToken token)
{
    co_return co_await Clock::shared().sleepFor(duration, std::move(token));
}

}  // namespace vesk
