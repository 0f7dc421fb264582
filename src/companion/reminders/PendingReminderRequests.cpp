#include "companion/reminders/PendingReminderRequests.h"

#include <algorithm>

namespace vesk {

void PendingReminderRequests::add(const PendingReminder& reminder)
{
    const auto held = std::find_if(m_pending.begin(), m_pending.end(),
                                   [&](const PendingReminder& p) { return p.identifier == reminder.identifier; });
    if (held != m_pending.end())
        *held = reminder;
    else
        m_pending.append(reminder);
    emit changed();
}

void PendingReminderRequests::removeWithPrefix(const QString& prefix)
{
    const qsizetype removed =
        m_pending.removeIf([&](const PendingReminder& p) { return p.identifier.startsWith(prefix); });
    if (removed > 0)
        emit changed();
}

std::optional<PendingReminder> PendingReminderRequests::find(const QString& identifier) const
{
    for (const PendingReminder& reminder : m_pending) {
        if (reminder.identifier == identifier)
            return reminder;
    }
    return std::nullopt;
}

QList<PendingReminder> PendingReminderRequests::takeDue(const QDateTime& now)
{
    QList<PendingReminder> due;
    for (const PendingReminder& reminder : std::as_const(m_pending)) {
        if (reminder.trigger.fireTime() <= now)
            due.append(reminder);
    }
    m_pending.removeIf([&](const PendingReminder& p) { return p.trigger.fireTime() <= now; });
    std::stable_sort(due.begin(), due.end(), [](const PendingReminder& a, const PendingReminder& b) {
        return a.trigger.fireTime() < b.trigger.fireTime();
    });
    return due;
}

std::optional<QDateTime> PendingReminderRequests::nextFireTime() const
{
    std::optional<QDateTime> next;
    for (const PendingReminder& reminder : m_pending) {
        const QDateTime fire = reminder.trigger.fireTime();
        if (!next || fire < *next)
            next = fire;
    }
    return next;
}

}  // namespace vesk
