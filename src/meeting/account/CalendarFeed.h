#pragma once

#include "core/Cancellation.h"
#include "meeting/account/CalendarConnection.h"
#include "meeting/account/SessionCompanions.h"
#include "meeting/base/SessionStates.h"
#include "meeting/account/UpcomingMeetings.h"
#include "service/VeskCalendarRecords.h"
#include "service/VeskRecorderError.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace vesk {

class SessionAccount;

// The user's calendar as the session shows it: the poll with its back-off, the connection and its last error, the
// current and next meetings and the upcoming list, the invite's attendees, and what the meeting reminders need
// (their switch and permission, the schedule refreshed after each fetch, the event whose sheet opens at a start).
// Owned by the session; it reads the session's status (no fetch while a meeting records or finishes) and the
// account's sign-in.
class CalendarFeed : public QObject {
    Q_OBJECT
    Q_PROPERTY(CalendarConnection calendarConnection READ calendarConnection NOTIFY calendarConnectionChanged)
    Q_PROPERTY(std::optional<QString> calendarSyncError READ calendarSyncError NOTIFY calendarSyncErrorChanged)
    Q_PROPERTY(std::optional<QString> currentMeetingTitle READ currentMeetingTitle NOTIFY currentMeetingTitleChanged)
    Q_PROPERTY(std::optional<QDateTime> currentMeetingEnd READ currentMeetingEnd NOTIFY currentMeetingEndChanged)
    Q_PROPERTY(std::optional<QUrl> currentMeetingURL READ currentMeetingURL NOTIFY currentMeetingURLChanged)
    Q_PROPERTY(std::optional<QString> nextMeetingTitle READ nextMeetingTitle NOTIFY nextMeetingTitleChanged)
    Q_PROPERTY(std::optional<QDateTime> nextMeetingStart READ nextMeetingStart NOTIFY nextMeetingStartChanged)
    Q_PROPERTY(std::optional<QUrl> nextMeetingURL READ nextMeetingURL NOTIFY nextMeetingURLChanged)
    Q_PROPERTY(QList<VeskCalendarEvent> upcomingMeetings READ upcomingMeetings NOTIFY upcomingMeetingsChanged)
    Q_PROPERTY(bool meetingRemindersEnabled READ meetingRemindersEnabled NOTIFY meetingRemindersEnabledChanged)
    Q_PROPERTY(bool meetingRemindersAuthorized READ meetingRemindersAuthorized NOTIFY meetingRemindersAuthorizedChanged)

public:
    CalendarFeed(const SessionStatus& meetingStatus, const SessionAccount& account, QObject* parent = nullptr);
    // Wakes the poll loop so that it ends with the feed instead of waiting on a clock that may never reach its
    // next poll.
    ~CalendarFeed() override;

    CalendarConnection calendarConnection() const { return m_calendarConnection; }
    const std::optional<QString>& calendarSyncError() const { return m_calendarSyncError; }
    // What a calendar row says while the connection is not known yet: that the service can't be reached, else the
    // calendar's last error (the sentence the tray shows), else nothing while the first request is under way.
    // `notKnownYetLineChanged` follows every change.
    std::optional<QString> notKnownYetLine() const;
    const std::optional<QString>& currentMeetingTitle() const { return m_calendar.currentMeetingTitle; }
    const std::optional<QDateTime>& currentMeetingEnd() const { return m_calendar.currentMeetingEnd; }
    const std::optional<QUrl>& currentMeetingURL() const { return m_calendar.currentMeetingURL; }
    const std::optional<QString>& nextMeetingTitle() const { return m_calendar.nextMeetingTitle; }
    const std::optional<QDateTime>& nextMeetingStart() const { return m_calendar.nextMeetingStart; }
    const std::optional<QUrl>& nextMeetingURL() const { return m_calendar.nextMeetingURL; }
    const QList<VeskCalendarEvent>& upcomingMeetings() const { return m_calendar.upcomingMeetings; }
    bool meetingRemindersEnabled() const { return m_meetingRemindersEnabled; }
    bool meetingRemindersAuthorized() const { return m_meetingRemindersAuthorized; }
    const UpcomingMeetings::CalendarSnapshot& snapshot() const { return m_calendar; }
    // The calendar invite's attendees and the user's own address, filled by the fetches.
    const QList<VeskCalendarAttendee>& calendarAttendees() const { return m_calendarAttendees; }
    const std::optional<QString>& calendarUserEmail() const { return m_calendarUserEmail; }

    // Direct state changes, for tests and views' previews; the fetches are what the program uses.
    // An answer of the calendar: connected or not.
    void setCalendarConnected(bool value);
    void setCalendarSyncError(const std::optional<QString>& value);
    void setCurrentMeetingTitle(const std::optional<QString>& value);
    void setCurrentMeetingEnd(const std::optional<QDateTime>& value);
    void setCurrentMeetingURL(const std::optional<QUrl>& value);
    void setNextMeetingTitle(const std::optional<QString>& value);
    void setNextMeetingStart(const std::optional<QDateTime>& value);
    void setNextMeetingURL(const std::optional<QUrl>& value);
    void setUpcomingMeetings(const QList<VeskCalendarEvent>& value);
    void setMeetingRemindersEnabled(bool value);
    void setMeetingRemindersAuthorized(bool value);
    void setCalendarAttendees(const QList<VeskCalendarAttendee>& attendees, const std::optional<QString>& userEmail);

    // The reminders and their permission; the null objects until the application sets them.
    void setReminders(MeetingRemindersLink& reminders, ReminderNotificationPermission& permission);

    // ---- Upcoming meetings ----
    void updateUpcomingMeetings(const VeskCalendarEventResponse& response);
    // The event whose preparation sheet opens with a meeting of this title starting now.
    std::optional<VeskCalendarEvent> meetingPrepEventAtStart(const QString& transcriptTitle) const;
    std::optional<QString> meetingStatusText(bool shorten) const;
    // The current meeting's link while it runs, else the next one's.
    std::optional<QUrl> joinMeetingURL() const;

    // ---- Polling ----
    void startCalendarPolling();
    // One fetch of the poll (nothing while a meeting records or finishes); `fetched` follows a success.
    QCoro::Task<> fetchCalendar();
    // The fetch of a meeting's start, whatever the status; the answer when there is one.
    QCoro::Task<std::optional<VeskCalendarEventResponse>> fetchAtMeetingStart();
    double calendarPollIntervalSeconds() const { return m_calendarPollIntervalSeconds; }
    qint64 calendarPollFailureCount() const { return m_calendarPollFailureCount; }
    // The pause after a server-unavailable failure that followed `failuresBefore` failures in a row.
    static double calendarPollBackoffSeconds(qint64 failuresBefore);

    // ---- Reminders ----
    // The reminders switch of the settings.
    QCoro::Task<> switchMeetingReminders(bool enabled);
    QCoro::Task<> refreshMeetingRemindersState();

signals:
    void calendarConnectionChanged();
    void calendarSyncErrorChanged();
    void notKnownYetLineChanged();
    void currentMeetingTitleChanged();
    void currentMeetingEndChanged();
    void currentMeetingURLChanged();
    void nextMeetingTitleChanged();
    void nextMeetingStartChanged();
    void nextMeetingURLChanged();
    void upcomingMeetingsChanged();
    void meetingRemindersEnabledChanged();
    void meetingRemindersAuthorizedChanged();
    // A poll is due while no meeting records: the session tidies a stale meeting before the fetch.
    void pollDue();
    // A poll's fetch succeeded and the reminders were refreshed.
    void fetched(const VeskCalendarEventResponse& response);

private:
    QCoro::Task<> runCalendarPollLoop(CancellationToken token);
    void applyCalendarPollBackoff(const VeskRecorderError* error);
    void applyCalendarConnection(const VeskCalendarEventResponse& response);
    QCoro::Task<> refreshMeetingReminders(VeskCalendarEventResponse response);
    bool isRecording() const;
    bool isBusy() const;

    const SessionStatus& m_meetingStatus;
    const SessionAccount& m_account;
    MeetingRemindersLink* m_reminders = &MeetingRemindersLink::none();
    ReminderNotificationPermission* m_reminderPermission = &ReminderNotificationPermission::none();
    // Connected or not only once the calendar has said so; a user who signs out is not shown a connected calendar.
    CalendarConnection m_calendarConnection = CalendarConnection::notKnownYet;
    std::optional<QString> m_calendarSyncError;
    UpcomingMeetings::CalendarSnapshot m_calendar;  // the seven published calendar fields
    QList<VeskCalendarAttendee> m_calendarAttendees;
    std::optional<QString> m_calendarUserEmail;
    bool m_meetingRemindersEnabled = true;
    bool m_meetingRemindersAuthorized = false;
    std::optional<CancellationToken> m_calendarPollTask;
    double m_calendarPollIntervalSeconds = 30;
    qint64 m_calendarPollFailureCount = 0;
};

}  // namespace vesk
