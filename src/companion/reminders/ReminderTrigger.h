#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace vesk {

// When a scheduled reminder fires, never repeating. Below a week ahead it waits a span of seconds counted from
// the moment it was scheduled; a week or more ahead it fires at a minute of the calendar, read in the user's
// time zone when it is due, so that a change of zone or summer time in between moves it with the user's clock.
struct ReminderTrigger {
    enum class Kind { timeInterval, calendar };

    // From a week ahead on, the calendar trigger.
    static constexpr qint64 calendarTriggerFromSeconds = 604'800;

    Kind kind = Kind::timeInterval;
    QDateTime scheduledAt;       // time interval: when the span started (UTC)
    qint64 intervalSeconds = 0;  // time interval: the span
    QDate date;                  // calendar: the local date and the hour and minute (seconds dropped)
    QTime time;

    // The trigger for a reminder due at `fireTime`, scheduled at `now`.
    static ReminderTrigger forFireTime(const QDateTime& now, const QDateTime& fireTime);
    // The instant it fires, in UTC.
    QDateTime fireTime() const;

    bool operator==(const ReminderTrigger&) const = default;
};

}  // namespace vesk
