#include "app/wiring/MeetingReminderWiring.h"

#include "app/front/VeskAssistantAppDelegate.h"
#include "companion/views/ToastNotificationController.h"
#include "core/WallClock.h"
#include "meeting/session/TranscriptionSession.h"
#include "meeting/account/UpcomingMeetings.h"
#include "app/ports/CompanionMeetingPreparation.h"

namespace vesk {

MeetingReminderWiring::MeetingReminderWiring(VeskAssistantAppDelegate& delegate, const TranscriptionSession& session,
                                             SessionCompanions& companions, SystemWakeMonitor& wakeMonitor)
    : m_presenter(delegate),
      m_recording(session),
      m_reminders({m_permission, m_names, m_presenter, ToastNotificationController::shared(),
                   StoredPrepReadiness::shared(), WallClock::system(), wakeMonitor, m_recording}),
      m_link(m_reminders)
{
    // A reminder the delegate turns into the toast looks its sheet up there as well.
    ToastNotificationController::shared().setReadinessSource(StoredPrepReadiness::shared());
    companions.reminders = &m_link;
}

QString CalendarMeetingNames::displayTitle(const VeskCalendarEvent& event) const
{
    return UpcomingMeetings::displayTitle(event);
}

QString CalendarMeetingNames::prepKey(const VeskCalendarEvent& event) const
{
    return UpcomingMeetings::prepKey(event);
}

QString CalendarMeetingNames::joinButtonLabel(const QUrl& url) const
{
    return UpcomingMeetings::joinButtonLabel(url);
}

QCoro::Task<> RemindersSessionLink::scheduleMeetingReminders(QList<VeskCalendarEvent> events)
{
    // Named and awaited on its own (the await rule, core/Async.h).
    QCoro::Task<> scheduling = m_reminders.scheduleMeetingReminders(std::move(events));
    co_await scheduling;
}

void RemindersSessionLink::notifyImminentMeeting(const VeskCalendarEvent& event, const QDateTime& now)
{
    m_reminders.notifyImminentMeeting(event, now);
}

QCoro::Task<> DelegateReminderPresenter::present(NotificationRequest request)
{
    auto shown = m_delegate.present(std::move(request));
    co_await shown;
}

std::optional<QString> SessionRecordedMeeting::eventKey() const
{
    // The run keeps its key after the meeting ends; only a meeting in hand is the one being recorded.
    return m_session.hasActiveMeeting() ? m_session.run().eventKey() : std::nullopt;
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
