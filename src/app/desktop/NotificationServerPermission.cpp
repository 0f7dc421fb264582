#include "app/desktop/NotificationServerPermission.h"

#include "platform/NotificationService.h"

namespace vesk {

QCoro::Task<bool> NotificationServerPermission::requestAuthorization()
{
    co_return co_await m_notifications.serverAnswers();
}

QCoro::Task<bool> NotificationServerPermission::isAuthorized()
{
    co_return co_await m_notifications.serverAnswers();
}

}  // namespace vesk
