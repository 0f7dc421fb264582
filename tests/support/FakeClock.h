#pragma once

#include "core/Clock.h"

#include <QList>
#include <atomic>
#include <memory>

namespace vesk::test {

// A clock whose time moves only through `advance`. Sleepers whose deadline has been reached resume inside
// `advance`, in deadline order, so a test can run an hour of timers in microseconds. Installs itself as the
// shared clock for its lifetime.
class FakeClock final : public Clock {
public:
    FakeClock();
    ~FakeClock() override;

    Duration now() const override { return m_now.load(); }
    QCoro::Task<bool> sleepFor(Duration duration, CancellationToken token = {}) override;

    void advance(Duration by);
    // A system suspend: the time moves on at once, and every sleeper whose deadline passed meanwhile resumes once,
    // at the new time, in deadline order. Sleeps begun by the resumed coroutines count from the new time.
    void jump(Duration by);
    int sleeperCount() const;

private:
    struct Sleeper;
    // Moved only by the test's thread; read also by capture threads that stamp what they receive.
    std::atomic<Duration> m_now{Duration(0)};
    // Shared with the sleeping coroutines, which may resume after the clock is gone.
    std::shared_ptr<QList<std::shared_ptr<Sleeper>>> m_sleepers = std::make_shared<QList<std::shared_ptr<Sleeper>>>();
};

}  // namespace vesk::test
