#include "meeting/account/CalendarFeed.h"

#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/Async.h"
#include "core/Logging.h"
#include "meeting/base/PublishedValue.h"
#include "meeting/account/SessionAccount.h"
#include "service/VeskRecorderAPI.h"

#include <QPointer>
#include <algorithm>
#include <chrono>

VESK_DECLARE_LOG(lcCalendarPoll)
VESK_DEFINE_LOG(lcCalendarPoll, "TranscriptionSession")

namespace vesk {

namespace {

constexpr double pollIntervalSeconds = 30;
constexpr double longestPollIntervalSeconds = 300;
constexpr qint64 lastDoublingFailure = 4;

}  // namespace

CalendarFeed::CalendarFeed(const SessionStatus& meetingStatus, const SessionAccount& account, QObject* parent)
    : QObject(parent),
      m_meetingStatus(meetingStatus),
      m_account(account),
      m_meetingRemindersEnabled(AppSettings::meetingRemindersEnabled())
{
    // Whatever the calendar said belonged to the account that is no longer signed in.
    connect(&account, &SessionAccount::isSignedInChanged, this, [this] {
        if (!m_account.isSignedIn())
            setCalendarConnected(false);
    });
    connect(&account, &SessionAccount::serviceUnreachableChanged, this, &CalendarFeed::notKnownYetLineChanged);
    connect(this, &CalendarFeed::calendarSyncErrorChanged, this, &CalendarFeed::notKnownYetLineChanged);
}

CalendarFeed::~CalendarFeed()
{
    if (m_calendarPollTask)
        m_calendarPollTask->cancel();
}

bool CalendarFeed::isRecording() const
{
    return m_meetingStatus.kind() == SessionStatus::Kind::loadingModel
        || m_meetingStatus.kind() == SessionStatus::Kind::recording;
}

bool CalendarFeed::isBusy() const
{
    return isRecording() || m_meetingStatus.kind() == SessionStatus::Kind::processing;
}

void CalendarFeed::setReminders(MeetingRemindersLink& reminders, ReminderNotificationPermission& permission)
{
    m_reminders = &reminders;
    m_reminderPermission = &permission;
}

// ---- Published state ----

void CalendarFeed::setCalendarConnected(bool value)
{
    assignPublished(*this, m_calendarConnection,
                    value ? CalendarConnection::connected : CalendarConnection::notConnected,
                    &CalendarFeed::calendarConnectionChanged);
}

void CalendarFeed::setCalendarSyncError(const std::optional<QString>& value)
{
    assignPublished(*this, m_calendarSyncError, value, &CalendarFeed::calendarSyncErrorChanged);
}

std::optional<QString> CalendarFeed::notKnownYetLine() const
{
    // Whether the service can be reached is said by the last request of any part of the program, so it is newer
    // than, or the same as, the calendar's own last failure.
    if (m_account.serviceUnreachable())
        return VeskRecorderError::unreachableSentence();
    return m_calendarSyncError;
}

void CalendarFeed::setCurrentMeetingTitle(const std::optional<QString>& value)
{
    assignPublished(*this, m_calendar.currentMeetingTitle, value, &CalendarFeed::currentMeetingTitleChanged);
}

void CalendarFeed::setCurrentMeetingEnd(const std::optional<QDateTime>& value)
{
    assignPublished(*this, m_calendar.currentMeetingEnd, value, &CalendarFeed::currentMeetingEndChanged);
}

void CalendarFeed::setCurrentMeetingURL(const std::optional<QUrl>& value)
{
    assignPublished(*this, m_calendar.currentMeetingURL, value, &CalendarFeed::currentMeetingURLChanged);
}

void CalendarFeed::setNextMeetingTitle(const std::optional<QString>& value)
{
    assignPublished(*this, m_calendar.nextMeetingTitle, value, &CalendarFeed::nextMeetingTitleChanged);
}

void CalendarFeed::setNextMeetingStart(const std::optional<QDateTime>& value)
{
    assignPublished(*this, m_calendar.nextMeetingStart, value, &CalendarFeed::nextMeetingStartChanged);
}

void CalendarFeed::setNextMeetingURL(const std::optional<QUrl>& value)
{
    assignPublished(*this, m_calendar.nextMeetingURL, value, &CalendarFeed::nextMeetingURLChanged);
}

void CalendarFeed::setUpcomingMeetings(const QList<VeskCalendarEvent>& value)
{
    assignPublished(*this, m_calendar.upcomingMeetings, value, &CalendarFeed::upcomingMeetingsChanged);
}

void CalendarFeed::setMeetingRemindersEnabled(bool value)
{
    assignPublished(*this, m_meetingRemindersEnabled, value, &CalendarFeed::meetingRemindersEnabledChanged);
}

void CalendarFeed::setMeetingRemindersAuthorized(bool value)
{
    assignPublished(*this, m_meetingRemindersAuthorized, value, &CalendarFeed::meetingRemindersAuthorizedChanged);
}

void CalendarFeed::setCalendarAttendees(const QList<VeskCalendarAttendee>& attendees,
                                        const std::optional<QString>& userEmail)
{
    m_calendarAttendees = attendees;
    m_calendarUserEmail = userEmail;
}

// ---- Upcoming meetings ----

void CalendarFeed::updateUpcomingMeetings(const VeskCalendarEventResponse& response)
{
    const auto calendar = UpcomingMeetings::snapshot(response, QDateTime::currentDateTimeUtc());
    setUpcomingMeetings(calendar.upcomingMeetings);
    setCurrentMeetingTitle(calendar.currentMeetingTitle);
    setCurrentMeetingEnd(calendar.currentMeetingEnd);
    setCurrentMeetingURL(calendar.currentMeetingURL);
    setNextMeetingTitle(calendar.nextMeetingTitle);
    setNextMeetingStart(calendar.nextMeetingStart);
    setNextMeetingURL(calendar.nextMeetingURL);
}

std::optional<VeskCalendarEvent> CalendarFeed::meetingPrepEventAtStart(const QString& transcriptTitle) const
{
    return UpcomingMeetings::eventForMeetingPrep(transcriptTitle, m_calendar, QDateTime::currentDateTimeUtc());
}

std::optional<QString> CalendarFeed::meetingStatusText(bool shorten) const
{
    return UpcomingMeetings::meetingStatusText(m_calendar, isRecording(), shorten, QDateTime::currentDateTimeUtc());
}

std::optional<QUrl> CalendarFeed::joinMeetingURL() const
{
    if (m_calendar.currentMeetingTitle && m_calendar.currentMeetingEnd
        && *m_calendar.currentMeetingEnd > QDateTime::currentDateTimeUtc())
        return m_calendar.currentMeetingURL;
    return m_calendar.nextMeetingURL;
}

// ---- Polling ----

double CalendarFeed::calendarPollBackoffSeconds(qint64 failuresBefore)
{
    const qint64 doublings = std::clamp<qint64>(failuresBefore, 0, lastDoublingFailure);
    return std::min(pollIntervalSeconds * double(qint64(1) << doublings), longestPollIntervalSeconds);
}

void CalendarFeed::startCalendarPolling()
{
    if (m_calendarPollTask)
        m_calendarPollTask->cancel();
    m_calendarPollIntervalSeconds = pollIntervalSeconds;
    m_calendarPollFailureCount = 0;
    const CancellationToken token;
    m_calendarPollTask = token;
    [](QPointer<CalendarFeed> self, CancellationToken token) -> QCoro::Task<> {
        if (self)
            co_await self->runCalendarPollLoop(token);
    }(this, token);
}

QCoro::Task<> CalendarFeed::runCalendarPollLoop(CancellationToken token)
{
    QPointer<CalendarFeed> self(this);
    while (!token.isCancelled() && self) {
        if (!self->isRecording()) {
            emit self->pollDue();
            if (!self)
                co_return;
            co_await self->fetchCalendar();
            if (!self)
                co_return;
        }
        const auto pause = std::chrono::duration_cast<Clock::Duration>(
            std::chrono::duration<double>(self->m_calendarPollIntervalSeconds));
        co_await sleepFor(pause, token);
    }
}

QCoro::Task<> CalendarFeed::fetchCalendar()
{
    if (isBusy())
        co_return;
    QPointer<CalendarFeed> self(this);
    const auto credentials = co_await SessionAccount::apiCredentials();
    if (!self)
        co_return;
    if (!credentials) {
        setCalendarSyncError(std::nullopt);
        co_return;
    }
    VeskCalendarEventResponse response;
    std::optional<QString> failure;
    try {
        response = co_await VeskRecorderAPI::shared().fetchCalendarEvent(credentials->baseURL, credentials->token);
    } catch (const VeskRecorderError& error) {
        if (self)
            self->applyCalendarPollBackoff(&error);
        failure = error.description();
    } catch (const Error& error) {
        if (self)
            self->applyCalendarPollBackoff(nullptr);
        failure = error.description();
    }
    if (!self)
        co_return;
    if (failure) {
        qCInfo(lcCalendarPoll, "Calendar fetch failed: %s", qPrintable(*failure));
        setCalendarSyncError(failure);
        co_return;
    }
    setCalendarSyncError(std::nullopt);
    m_calendarPollFailureCount = 0;
    m_calendarPollIntervalSeconds = pollIntervalSeconds;
    applyCalendarConnection(response);
    updateUpcomingMeetings(response);
    co_await refreshMeetingReminders(response);
    if (self)
        emit self->fetched(response);
}

void CalendarFeed::applyCalendarPollBackoff(const VeskRecorderError* error)
{
    const qint64 failuresBefore = m_calendarPollFailureCount;
    m_calendarPollFailureCount = failuresBefore + 1;
    if (error && error->kind() == VeskRecorderError::Kind::serverUnavailable)
        m_calendarPollIntervalSeconds = calendarPollBackoffSeconds(failuresBefore);
}

void CalendarFeed::applyCalendarConnection(const VeskCalendarEventResponse& response)
{
    setCalendarConnected(response.connected.value_or(true));
    QList<VeskCalendarAttendee> attendees;
    if (response.next_event)
        attendees = response.next_event->attendees;
    else if (response.event)
        attendees = response.event->attendees;
    setCalendarAttendees(attendees, response.user_email);
}

QCoro::Task<> CalendarFeed::refreshMeetingReminders(VeskCalendarEventResponse response)
{
    if (!m_account.isSignedIn() || isRecording())
        co_return;
    QPointer<CalendarFeed> self(this);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    co_await m_reminders->scheduleMeetingReminders(UpcomingMeetings::upcomingCalendarEvents(response, now));
    if (!self)
        co_return;
    const std::optional<VeskCalendarEvent> soonest = response.next_event ? response.next_event : response.event;
    if (soonest)
        m_reminders->notifyImminentMeeting(*soonest, QDateTime::currentDateTimeUtc());
}

QCoro::Task<std::optional<VeskCalendarEventResponse>> CalendarFeed::fetchAtMeetingStart()
{
    QPointer<CalendarFeed> self(this);
    const auto credentials = co_await SessionAccount::apiCredentials();
    if (!self)
        co_return std::nullopt;
    if (!credentials)
        co_return std::nullopt;
    VeskCalendarEventResponse response;
    try {
        response = co_await VeskRecorderAPI::shared().fetchCalendarEvent(credentials->baseURL, credentials->token);
    } catch (const Error& error) {
        qCInfo(lcCalendarPoll, "Calendar fetch at meeting start failed: %s", qPrintable(error.description()));
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    applyCalendarConnection(response);
    updateUpcomingMeetings(response);
    co_return response;
}

// ---- Reminders ----

QCoro::Task<> CalendarFeed::switchMeetingReminders(bool enabled)
{
    SettingsStore::setValue(SettingsKeys::meetingRemindersEnabled, enabled);
    setMeetingRemindersEnabled(enabled);
    QPointer<CalendarFeed> self(this);
    if (!enabled) {
        co_await m_reminders->scheduleMeetingReminders({});
        co_return;
    }
    const bool granted = co_await m_reminderPermission->requestAuthorization();
    if (!self)
        co_return;
    setMeetingRemindersAuthorized(granted);
    co_await fetchCalendar();
}

QCoro::Task<> CalendarFeed::refreshMeetingRemindersState()
{
    setMeetingRemindersEnabled(AppSettings::meetingRemindersEnabled());
    QPointer<CalendarFeed> self(this);
    const bool authorized = co_await m_reminderPermission->isAuthorized();
    if (self)
        self->setMeetingRemindersAuthorized(authorized);
}

}  // namespace vesk
