#include "companion/reminders/ReminderAlarm.h"

#include "core/Async.h"
#include "core/WallClock.h"
#include "platform/SystemWakeMonitor.h"

#include <algorithm>

namespace vesk {

ReminderAlarm::ReminderAlarm(PendingReminderRequests& requests, const WallClock& clock, SystemWakeMonitor& wake,
                             QObject* parent)
    : QObject(parent), m_requests(requests), m_clock(clock)
{
    connect(&requests, &PendingReminderRequests::changed, this, &ReminderAlarm::replan);
    connect(&wake, &SystemWakeMonitor::didWake, this, &ReminderAlarm::replan);
}

ReminderAlarm::~ReminderAlarm()
{
    m_wait.cancel();
}

void ReminderAlarm::replan()
{
    m_wait.cancel();
    m_wait = CancellationToken();
    run(this, m_wait);
}

QCoro::Task<> ReminderAlarm::run(QPointer<ReminderAlarm> self, CancellationToken token)
{
    constexpr qint64 longestWaitMs = std::chrono::duration_cast<std::chrono::milliseconds>(longestWait).count();
    while (self && !token.isCancelled()) {
        const QDateTime now = self->m_clock.now();
        for (const PendingReminder& reminder : self->m_requests.takeDue(now)) {
            if (!self)
                co_return;
            emit self->due(reminder);
        }
        if (!self || token.isCancelled())
            co_return;
        const std::optional<QDateTime> next = self->m_requests.nextFireTime();
        if (!next)
            co_return;
        const qint64 waitMs = std::clamp(now.msecsTo(*next), qint64(1), longestWaitMs);
        auto wait = sleepFor(Clock::Duration(waitMs), token);
        const bool waited = co_await wait;
        if (!waited)
            co_return;
    }
}

}  // namespace vesk
