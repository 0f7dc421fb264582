#include "app/ApplicationDelegateHost.h"

#include "core/AppNotificationCenter.h"
#include "platform/NotificationService.h"

namespace vesk {

ApplicationDelegateHost::ApplicationDelegateHost(NotificationService& notifications, std::function<void()> restoreFnKey)
    : m_notifications(notifications), m_restoreFnKey(std::move(restoreFnKey))
{
}

void ApplicationDelegateHost::connectURLReceived(const QUrl& url)
{
    AppNotificationCenter::shared().postConnectURLReceived(url);
}

void ApplicationDelegateHost::applicationDidBecomeActive()
{
    AppNotificationCenter::shared().postApplicationDidBecomeActive();
}

void ApplicationDelegateHost::startRecordingFromNotification(const QVariantMap& userInfo)
{
    AppNotificationCenter::shared().postStartRecordingFromNotification(userInfo);
}

void ApplicationDelegateHost::openMeetingPrep(const QVariantMap& userInfo)
{
    AppNotificationCenter::shared().postOpenMeetingPrep(userInfo);
}

void ApplicationDelegateHost::showMeetingReminderToast(const NotificationRequest& reminder)
{
    m_notifications.post(reminder);
}

void ApplicationDelegateHost::restoreFnKeySetting()
{
    if (m_restoreFnKey)
        m_restoreFnKey();
}

}  // namespace vesk
