#pragma once

#include "companion/reminders/ReminderTrigger.h"
#include "platform/NotificationService.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <optional>

namespace vesk {

// One reminder waiting for its time: what the desktop shows, when, and the start of its meeting.
struct PendingReminder {
    QString identifier;
    NotificationRequest request;
    ReminderTrigger trigger;
    QDateTime meetingStart;
};

// The reminders waiting in this process, keyed by identifier. The desktop's notification service shows a
// notification at once and keeps nothing for later, so the program keeps them itself until they fall due.
class PendingReminderRequests : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Adding an identifier already held replaces that reminder.
    void add(const PendingReminder& reminder);
    // Removes every reminder whose identifier begins with `prefix`, in one change.
    void removeWithPrefix(const QString& prefix);
    QList<PendingReminder> pending() const { return m_pending; }
    std::optional<PendingReminder> find(const QString& identifier) const;

    // Removes and returns the reminders due at `now`, earliest first. Taking them is not a change of the plan.
    QList<PendingReminder> takeDue(const QDateTime& now);
    // The earliest time a reminder fires; none when none waits.
    std::optional<QDateTime> nextFireTime() const;

signals:
    // Reminders were added or removed.
    void changed();

private:
    QList<PendingReminder> m_pending;
};

}  // namespace vesk
