#pragma once

#include "core/Cancellation.h"

#include <QCoroTask>
#include <chrono>

namespace vesk {

// Time for limits, watchdogs and time-outs. The real clock keeps counting through system suspend, so a
// 48-hour limit is 48 hours of wall time even when the laptop slept; tests inject a fake clock whose time only
// moves when the test says so, which makes minute- and day-long behaviours run instantly.
class Clock {
public:
    using Duration = std::chrono::milliseconds;
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary origin.
    virtual Duration now() const = 0;
    // Suspends until `duration` has passed on this clock. Returns false when the token was cancelled first.
    virtual QCoro::Task<bool> sleepFor(Duration duration, CancellationToken token = {}) = 0;

    // The process-wide clock: the boot-time clock unless a test installed another.
    static Clock& shared();
    static void setShared(Clock* clock);  // nullptr restores the boot-time clock
};

class BootTimeClock final : public Clock {
public:
    Duration now() const override;
    QCoro::Task<bool> sleepFor(Duration duration, CancellationToken token = {}) override;
};

}  // namespace vesk
