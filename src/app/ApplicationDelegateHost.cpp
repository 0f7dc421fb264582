#include "app/ApplicationDelegateHost.h"

#include "companion/views/ToastNotificationController.h"
#include "core/AppNotificationCenter.h"

namespace vesk {

ApplicationDelegateHost::ApplicationDelegateHost(ToastNotificationController& toast, std::function<void()> restoreFnKey)
    : m_toast(toast), m_restoreFnKey(std::move(restoreFnKey))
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
    m_toast.showMeetingReminder(reminder);
}

void ApplicationDelegateHost::restoreFnKeySetting()
{
    if (m_restoreFnKey)
        m_restoreFnKey();
}

}  // namespace vesk
