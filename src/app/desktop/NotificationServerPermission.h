#pragma once

#include "meeting/account/SessionCompanions.h"

namespace vesk {

class NotificationService;

// Meeting reminders may be shown when a notification server answers on the session bus: a freedesktop server has
// no permission of its own to ask for, so asking and checking both ask whether one answers now.
class NotificationServerPermission final : public ReminderNotificationPermission {
public:
    explicit NotificationServerPermission(NotificationService& notifications) : m_notifications(notifications) {}

    QCoro::Task<bool> requestAuthorization() override;
    QCoro::Task<bool> isAuthorized() override;

private:
    NotificationService& m_notifications;
};

}  // namespace vesk
