#include "app/MeetingReminderWiring.h"

#include "app/VeskAssistantAppDelegate.h"
#include "companion/MeetingPrepReadinessSource.h"
#include "companion/views/ToastNotificationController.h"
#include "core/WallClock.h"
#include "platform/SystemWakeMonitor.h"

namespace vesk {

MeetingReminderWiring::MeetingReminderWiring(VeskAssistantAppDelegate& delegate,
                                             ReminderNotificationPermission& permission, SessionCompanions& companions)
    : m_presenter(delegate),
      m_reminders({permission, m_presenter, ToastNotificationController::shared(), MeetingPrepReadinessSource::none(),
                   WallClock::system(), SystemWakeMonitor::shared()})
{
    companions.reminders = &m_reminders;
}

QCoro::Task<> DelegateReminderPresenter::present(NotificationRequest request)
{
    auto shown = m_delegate.present(std::move(request));
    co_await shown;
}

}  // namespace vesk
