#pragma once

#include "companion/reminders/PendingReminderRequests.h"
#include "companion/reminders/RecordedMeeting.h"
#include "companion/reminders/ReminderAlarm.h"
#include "companion/reminders/ReminderMeetingNames.h"
#include "platform/ReminderNotificationPermission.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <chrono>

namespace vesk {

class MeetingPrepReadinessSource;
class ReminderPresenter;
class SystemWakeMonitor;
class ToastNotificationController;
class WallClock;

// The meeting reminders: one notification a minute before each upcoming meeting, with the state of its
// preparation and the buttons "Start Recording" and "Open Prep", and one toast per meeting that starts within
// the next 90 s. The application hands over the upcoming events after each calendar refresh; the switch in the
// settings gates every step. Neither is shown for the meeting the program is recording.
class MeetingReminders final : public QObject {
    Q_OBJECT
public:
    static constexpr auto requestIdentifierPrefix = "meeting-reminder-scheduled-";
    static constexpr std::chrono::seconds leadTime{60};
    static constexpr std::chrono::seconds imminentWindow{90};

    // What the reminders use; all borrowed, all outlive the reminders.
    struct Services {
        ReminderNotificationPermission& permission;
        const ReminderMeetingNames& names;
        ReminderPresenter& presenter;
        ToastNotificationController& toast;
        const MeetingPrepReadinessSource& readiness;
        const WallClock& clock;
        SystemWakeMonitor& wake;
        const RecordedMeeting& recording;
    };

    explicit MeetingReminders(Services services, QObject* parent = nullptr);

    // Replaces every pending reminder by one per event more than a minute ahead, and announces a meeting a
    // minute or less ahead with the toast instead. With reminders off it only removes the pending ones.
    QCoro::Task<> scheduleMeetingReminders(QList<VeskCalendarEvent> events);
    // The toast for a meeting that starts within the next 90 s, once per meeting.
    void notifyImminentMeeting(const VeskCalendarEvent& event, const QDateTime& now);

    // The line under a reminder's title: the text, the join label of a valid meeting link, the sheet's state.
    static QString prepStatusLine(const ReminderMeetingNames& names, const QString& text, int readiness,
                                  const VeskCalendarEvent& event);
    // Shows the toast "Meeting in <n> min" from a task of its own.
    void postImminentNotice(const VeskCalendarEvent& event, qint64 secondsUntilStart);

    const PendingReminderRequests& pendingRequests() const { return m_pending; }

private:
    void scheduleOne(const VeskCalendarEvent& event, const QDateTime& now);
    void deliver(const PendingReminder& reminder);

    Services m_services;
    PendingReminderRequests m_pending;
    ReminderAlarm m_alarm;
    // Each scheduling run takes the next number; a run that finds a later one begun leaves the plan to it.
    quint64 m_schedulingRuns = 0;
};

}  // namespace vesk
