#include "core/Clock.h"

#include "core/Wakeup.h"

#include <QTimer>
#include <QCoroSignal>
#include <time.h>

namespace vesk {

namespace {
Clock* g_override = nullptr;
}

Clock& Clock::shared()
{
    static BootTimeClock bootTime;
    return g_override ? *g_override : bootTime;
}

void Clock::setShared(Clock* clock)
{
    g_override = clock;
}

Clock::Duration BootTimeClock::now() const
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::duration_cast<Duration>(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

QCoro::Task<bool> BootTimeClock::sleepFor(Duration duration, CancellationToken token)
{
    if (token.isCancelled())
        co_return false;
    // A Qt timer measures monotonic time without suspend; re-arm until the boot-time clock says the full span passed.
    const Duration deadline = now() + duration;
    while (true) {
        const Duration left = deadline - now();
        if (left <= Duration::zero())
            co_return true;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        Wakeup wakeup;
        QObject::connect(&timer, &QTimer::timeout, &wakeup, &Wakeup::fire);
        QObject::connect(token.state(), &CancellationState::cancelled, &wakeup, &Wakeup::fire);
        timer.start(left);
        co_await qCoro(&wakeup, &Wakeup::fired);
        if (token.isCancelled())
            co_return false;
    }
}

}  // namespace vesk
