#include "audio/QueueDeadline.h"

namespace vesk::detail {

QCoro::Task<> callAfter(Clock::Duration timeout, std::function<void()> elapsed, CancellationToken stop)
{
    // Awaited into a variable: GCC 12 mis-builds a coroutine that awaits a task inside a condition.
    const bool slept = co_await Clock::shared().sleepFor(timeout, stop);
    if (slept)
        elapsed();
}

}  // namespace vesk::detail
