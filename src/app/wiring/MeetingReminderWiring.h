#pragma once

#include "companion/MeetingPrepReadinessSource.h"
#include "companion/reminders/MeetingReminders.h"
#include "companion/reminders/ReminderPresenter.h"
#include "meeting/account/SessionCompanions.h"

namespace vesk {

class SystemWakeMonitor;
class TranscriptionSession;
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

// The readiness of the sheets in the prep store, read from the store at every call.
class StoredPrepReadiness final : public MeetingPrepReadinessSource {
public:
    std::optional<int> readiness(const QString& eventKey) const override;
    // Holds nothing, so one instance serves the whole process, the shared toast included.
    static const StoredPrepReadiness& shared();
};

// The reminders name a meeting with the calendar's rules, as the session and the main window do.
class CalendarMeetingNames final : public ReminderMeetingNames {
public:
    QString displayTitle(const VeskCalendarEvent& event) const override;
    QString prepKey(const VeskCalendarEvent& event) const override;
    QString joinButtonLabel(const QUrl& url) const override;
};

// The session's reminders link served by the reminders: the session's upcoming meetings go to them as they are.
class RemindersSessionLink final : public MeetingRemindersLink {
public:
    // Borrowed; the reminders outlive the link.
    explicit RemindersSessionLink(MeetingReminders& reminders) : m_reminders(reminders) {}
    QCoro::Task<> scheduleMeetingReminders(QList<VeskCalendarEvent> events) override;
    void notifyImminentMeeting(const VeskCalendarEvent& event, const QDateTime& now) override;

private:
    MeetingReminders& m_reminders;
};

// The meeting the session has in hand, by its calendar meeting's event key.
class SessionRecordedMeeting final : public RecordedMeeting {
public:
    // Borrowed; it outlives the reminders.
    explicit SessionRecordedMeeting(const TranscriptionSession& session) : m_session(session) {}
    std::optional<QString> eventKey() const override;

private:
    const TranscriptionSession& m_session;
};

// The reminders' own permission here: they fall due on this program's timer and, when no notification server
// takes one, show as the program's toast, so they may always be shown while it runs. Whether a server answers
// is for the settings to say (reminders then show only while the program runs).
class RunningProgramReminderPermission final : public ReminderNotificationPermission {
public:
    QCoro::Task<bool> requestAuthorization() override { co_return true; }
    QCoro::Task<bool> isAuthorized() override { co_return true; }
};

// The meeting reminders as the running program has them: a reminder that falls due goes through the application
// delegate (the toast while the program is in front or when no notification server takes it, the desktop's
// notification otherwise), the shared toast announces a meeting about to begin, and both read the state of a
// meeting's sheet from the prep store; none is shown for the meeting the session records. Sets itself as the
// session's reminders link.
class MeetingReminderWiring {
public:
    // All borrowed; they outlive the wiring.
    MeetingReminderWiring(VeskAssistantAppDelegate& delegate, const TranscriptionSession& session,
                          SessionCompanions& companions, SystemWakeMonitor& wakeMonitor);

    MeetingReminders& reminders() { return m_reminders; }

private:
    RunningProgramReminderPermission m_permission;
    DelegateReminderPresenter m_presenter;
    CalendarMeetingNames m_names;
    SessionRecordedMeeting m_recording;
    MeetingReminders m_reminders;
    RemindersSessionLink m_link;
};

}  // namespace vesk
