#pragma once

#include <QCoroTask>

namespace vesk {

// Permission to show the meeting reminders as desktop notifications: the session asks for it when reminders are
// switched on, and the reminders check it before each one.
class ReminderNotificationPermission {
public:
    virtual ~ReminderNotificationPermission() = default;
    // Asks for permission; true when granted (an error counts as refused).
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // Whether reminders may be shown now.
    virtual QCoro::Task<bool> isAuthorized() = 0;
    // Never granted.
    static ReminderNotificationPermission& none();
};

}  // namespace vesk
