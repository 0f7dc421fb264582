#pragma once

#include "companion/reminders/PendingReminderRequests.h"
#include "core/Cancellation.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>

namespace vesk {

class SystemWakeMonitor;
class WallClock;

// Waits for the pending reminders' times on the user's clock. It waits at most a minute at a time and then
// reads the clock again, so a reminder weeks ahead needs no long timer, and a change of the clock or the time
// zone counts within a minute. A timer does not run while the computer sleeps, so on waking it looks at once.
class ReminderAlarm : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes longestWait{1};

    // All borrowed; they outlive the alarm.
    ReminderAlarm(PendingReminderRequests& requests, const WallClock& clock, SystemWakeMonitor& wake,
                  QObject* parent = nullptr);
    ~ReminderAlarm() override;

    // Hands over what is due now and waits for the next.
    void replan();

signals:
    // A reminder fell due; it has left the pending requests.
    void due(const vesk::PendingReminder& reminder);

private:
    static QCoro::Task<> run(QPointer<ReminderAlarm> self, CancellationToken token);

    PendingReminderRequests& m_requests;
    const WallClock& m_clock;
    // The wait under way; the next plan cancels it.
    CancellationToken m_wait;
};

}  // namespace vesk
