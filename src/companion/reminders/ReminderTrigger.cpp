#include "companion/reminders/ReminderTrigger.h"

namespace vesk {

ReminderTrigger ReminderTrigger::forFireTime(const QDateTime& now, const QDateTime& fireTime)
{
    ReminderTrigger trigger;
    const qint64 interval = now.secsTo(fireTime);
    if (interval < calendarTriggerFromSeconds) {
        trigger.kind = Kind::timeInterval;
        trigger.scheduledAt = now.toUTC();
        trigger.intervalSeconds = interval;
        return trigger;
    }
    const QDateTime local = fireTime.toLocalTime();
    trigger.kind = Kind::calendar;
    trigger.date = local.date();
    trigger.time = QTime(local.time().hour(), local.time().minute());
    return trigger;
}

QDateTime ReminderTrigger::fireTime() const
{
    if (kind == Kind::timeInterval)
        return scheduledAt.addSecs(intervalSeconds);
    return QDateTime(date, time, Qt::LocalTime).toUTC();
}

}  // namespace vesk
