#pragma once

#include "companion/reminders/MeetingReminders.h"
#include "companion/reminders/ReminderPresenter.h"

namespace vesk {

class VeskAssistantAppDelegate;

// Shows a reminder that fell due as the application delegate presents notifications.
class DelegateReminderPresenter final : public ReminderPresenter {
public:
    // Borrowed; it outlives the presenter.
    explicit DelegateReminderPresenter(VeskAssistantAppDelegate& delegate) : m_delegate(delegate) {}
    QCoro::Task<> present(NotificationRequest request) override;

private:
    VeskAssistantAppDelegate& m_delegate;
};

// The meeting reminders as the running program has them: a reminder that falls due goes through the application
// delegate (the toast while the program is in front, the desktop's notification otherwise), a notification
// server that answers is the permission, and the shared toast announces a meeting about to begin. Sets itself as
// the session's reminders link.
class MeetingReminderWiring {
public:
    // All borrowed; they outlive the wiring.
    MeetingReminderWiring(VeskAssistantAppDelegate& delegate, ReminderNotificationPermission& permission,
                          SessionCompanions& companions);

    MeetingReminders& reminders() { return m_reminders; }

private:
    DelegateReminderPresenter m_presenter;
    MeetingReminders m_reminders;
};

}  // namespace vesk
