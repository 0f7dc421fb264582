#include "app/MeetingReminderWiring.h"

#include "app/VeskAssistantAppDelegate.h"
#include "companion/views/ToastNotificationController.h"
#include "core/WallClock.h"
#include "meeting/CompanionMeetingPreparation.h"
#include "platform/SystemWakeMonitor.h"

namespace vesk {

MeetingReminderWiring::MeetingReminderWiring(VeskAssistantAppDelegate& delegate,
                                             ReminderNotificationPermission& permission, SessionCompanions& companions)
    : m_presenter(delegate),
      m_reminders({permission, m_presenter, ToastNotificationController::shared(), StoredPrepReadiness::shared(),
                   WallClock::system(), SystemWakeMonitor::shared()})
{
    // A reminder the delegate turns into the toast looks its sheet up there as well.
    ToastNotificationController::shared().setReadinessSource(StoredPrepReadiness::shared());
    companions.reminders = &m_reminders;
}

QCoro::Task<> DelegateReminderPresenter::present(NotificationRequest request)
{
    auto shown = m_delegate.present(std::move(request));
    co_await shown;
}

std::optional<int> StoredPrepReadiness::readiness(const QString& eventKey) const
{
    return CompanionMeetingPreparation::readiness(eventKey);
}

const StoredPrepReadiness& StoredPrepReadiness::shared()
{
    static const StoredPrepReadiness instance;
    return instance;
}

}  // namespace vesk
