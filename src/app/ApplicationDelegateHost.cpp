#include "app/ApplicationDelegateHost.h"

#include "app/AppNotifications.h"
#include "platform/NotificationService.h"

namespace vesk {

namespace {
constexpr auto eventKeyField = "eventKey";
}  // namespace

ApplicationDelegateHost::ApplicationDelegateHost(NotificationService& notifications, std::function<void()> restoreFnKey)
    : m_notifications(notifications), m_restoreFnKey(std::move(restoreFnKey))
{
}

void ApplicationDelegateHost::connectURLReceived(const QUrl& url)
{
    emit AppNotifications::shared().veskConnectURLReceived(url);
}

void ApplicationDelegateHost::applicationDidBecomeActive()
{
    emit AppNotifications::shared().veskApplicationDidBecomeActive();
}

void ApplicationDelegateHost::startRecordingFromNotification(const QVariantMap&)
{
    emit AppNotifications::shared().veskStartRecordingFromNotification();
}

void ApplicationDelegateHost::openMeetingPrep(const QVariantMap& userInfo)
{
    emit AppNotifications::shared().veskOpenMeetingPrep(userInfo.value(QLatin1String(eventKeyField)).toString());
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
