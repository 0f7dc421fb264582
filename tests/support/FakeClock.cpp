#include "FakeClock.h"

#include "core/Wakeup.h"

#include <QCoroSignal>
#include "EventLoop.h"

#include <QCoreApplication>
#include <algorithm>

namespace vesk::test {

struct FakeClock::Sleeper {
    Duration deadline;
    bool reached = false;
    Wakeup wakeup;
};

FakeClock::FakeClock()
{
    Clock::setShared(this);
}

FakeClock::~FakeClock()
{
    Clock::setShared(nullptr);
}

QCoro::Task<bool> FakeClock::sleepFor(Duration duration, CancellationToken token)
{
    if (token.isCancelled())
        co_return false;
    if (duration <= Duration::zero())
        co_return true;
    auto sleeper = std::make_shared<Sleeper>();
    sleeper->deadline = m_now.load() + duration;
    auto sleepers = m_sleepers;
    sleepers->append(sleeper);
    QObject::connect(token.state(), &CancellationState::cancelled, &sleeper->wakeup, &Wakeup::fire);
    co_await qCoro(&sleeper->wakeup, &Wakeup::fired);
    sleepers->removeAll(sleeper);
    co_return sleeper->reached;
}

void FakeClock::advance(Duration by)
{
    const Duration target = m_now.load() + by;
    while (true) {
        std::shared_ptr<Sleeper> next;
        for (const auto& s : *m_sleepers)
            if (!s->wakeup.hasFired() && s->deadline <= target && (!next || s->deadline < next->deadline))
                next = s;
        if (!next)
            break;
        m_now = std::max(m_now.load(), next->deadline);
        next->reached = true;
        next->wakeup.fire();
        // Let the resumed coroutine run far enough to register its next sleep before looking again.
        settle();
    }
    m_now = target;
}

void FakeClock::jump(Duration by)
{
    m_now = m_now.load() + by;
    QList<std::shared_ptr<Sleeper>> due;
    for (const auto& s : *m_sleepers)
        if (!s->wakeup.hasFired() && s->deadline <= m_now.load())
            due.append(s);
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a->deadline < b->deadline; });
    for (const auto& s : due) {
        s->reached = true;
        s->wakeup.fire();
        settle();
    }
}

int FakeClock::sleeperCount() const
{
    int n = 0;
    for (const auto& s : *m_sleepers)
        n += s->wakeup.hasFired() ? 0 : 1;
    return n;
}

}  // namespace vesk::test
