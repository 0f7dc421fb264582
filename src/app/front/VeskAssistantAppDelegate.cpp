#include "app/front/VeskAssistantAppDelegate.h"

#include "app/front/AppDelegateHost.h"
#include "app/front/WindowOpener.h"
#include "platform/MeetingReminderCategory.h"
#include "platform/NotificationService.h"

#include <QPointer>

namespace vesk {

VeskAssistantAppDelegate::VeskAssistantAppDelegate(NotificationService& notifications, WindowOpener& windows,
                                                   AppDelegateHost& host, QObject* parent)
    : QObject(parent), m_notifications(notifications), m_windows(windows), m_host(host)
{
}

void VeskAssistantAppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;
    m_notifications.setCategories({MeetingReminderCategory::category()});
    connect(&m_notifications, &NotificationService::actionInvoked, this, &VeskAssistantAppDelegate::handleResponse);
    connect(&m_front, &ApplicationFront::becameFront, this, [this] { m_host.applicationDidBecomeActive(); });
}

void VeskAssistantAppDelegate::openURLs(const QList<QUrl>& urls)
{
    if (!urls.isEmpty())
        m_host.connectURLReceived(urls.constFirst());
}

void VeskAssistantAppDelegate::reopen()
{
    if (WindowOpener::hasVisibleWindows())
        WindowOpener::activateApplication();
    else
        m_windows.showMainWindow();
}

void VeskAssistantAppDelegate::applicationWillTerminate()
{
    m_host.restoreFnKeySetting();
}

QCoro::Task<std::optional<quint32>> VeskAssistantAppDelegate::present(NotificationRequest request)
{
    const bool isReminder = request.category == QLatin1String(MeetingReminderCategory::identifier);
    if (isReminder && m_front.isInFront()) {
        m_host.showMeetingReminderToast(request);
        co_return std::nullopt;
    }
    if (!isReminder)
        request.playSound = true;
    // The server may answer after this delegate is gone (a posting outlives the window that asked for it).
    const QPointer<VeskAssistantAppDelegate> alive(this);
    const std::optional<quint32> id = co_await m_notifications.post(request);
    // No notification server took the reminder (a bare window manager has none): the program's own toast shows
    // it, as it does while the program is in front.
    if (alive && isReminder && !id)
        m_host.showMeetingReminderToast(request);
    co_return id;
}

void VeskAssistantAppDelegate::handleResponse(const NotificationRequest& request, const QString& actionKey)
{
    if (request.category != QLatin1String(MeetingReminderCategory::identifier))
        return;
    if (actionKey == QLatin1String(MeetingReminderCategory::openPrepAction))
        m_host.openMeetingPrep(request.userInfo);
    else if (actionKey == QLatin1String(MeetingReminderCategory::startRecordingAction)
             || actionKey == QLatin1String(NotificationService::defaultActionKey))
        m_host.startRecordingFromNotification(request.userInfo);
}

}  // namespace vesk
