#include "platform/ReminderNotificationPermission.h"

namespace vesk {

namespace {

class NoReminderPermission final : public ReminderNotificationPermission {
public:
    QCoro::Task<bool> requestAuthorization() override { co_return false; }
    QCoro::Task<bool> isAuthorized() override { co_return false; }
};

}  // namespace

ReminderNotificationPermission& ReminderNotificationPermission::none()
{
    static NoReminderPermission instance;
    return instance;
}

}  // namespace vesk
