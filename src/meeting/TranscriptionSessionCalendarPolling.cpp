#include "meeting/TranscriptionSession.h"

#include "core/Async.h"
#include "core/Logging.h"
#include "service/VeskJson.h"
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

bool isRecordingStatus(const SessionStatus& status)
{
    return status.kind() == SessionStatus::Kind::loadingModel || status.kind() == SessionStatus::Kind::recording;
}

bool isBusyStatus(const SessionStatus& status)
{
    return isRecordingStatus(status) || status.kind() == SessionStatus::Kind::processing;
}

}  // namespace

double TranscriptionSession::calendarPollBackoffSeconds(qint64 failuresBefore)
{
    const qint64 doublings = std::clamp<qint64>(failuresBefore, 0, lastDoublingFailure);
    return std::min(pollIntervalSeconds * double(qint64(1) << doublings), longestPollIntervalSeconds);
}

void TranscriptionSession::startCalendarPolling()
{
    if (m_calendarPollTask)
        m_calendarPollTask->cancel();
    m_calendarPollIntervalSeconds = pollIntervalSeconds;
    m_calendarPollFailureCount = 0;
    const CancellationToken token;
    m_calendarPollTask = token;
    [](QPointer<TranscriptionSession> self, CancellationToken token) -> QCoro::Task<> {
        if (self)
            co_await self->runCalendarPollLoop(token);
    }(this, token);
}

QCoro::Task<> TranscriptionSession::runCalendarPollLoop(CancellationToken token)
{
    QPointer<TranscriptionSession> self(this);
    while (!token.isCancelled() && self) {
        if (!self->isRecording()) {
            self->discardStaleSession();
            co_await self->fetchCalendar();
            if (!self)
                co_return;
        }
        const auto pause = std::chrono::duration_cast<Clock::Duration>(
            std::chrono::duration<double>(self->m_calendarPollIntervalSeconds));
        co_await sleepFor(pause, token);
    }
}

QCoro::Task<> TranscriptionSession::fetchCalendar()
{
    if (isBusyStatus(m_status))
        co_return;
    QPointer<TranscriptionSession> self(this);
    VeskRecorderAPI& api = VeskRecorderAPI::shared();
    const auto credentials = co_await api.apiCredentials();
    if (!self)
        co_return;
    if (!credentials) {
        setCalendarSyncError(std::nullopt);
        co_return;
    }
    VeskCalendarEventResponse response;
    std::optional<QString> failure;
    try {
        response = co_await api.fetchCalendarEvent(credentials->baseURL, credentials->token);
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
    if (!self)
        co_return;
    // Read the status and the transcript again: a meeting may have started while this fetch was suspended.
    const auto title = UpcomingMeetings::calendarTitleForCurrentMeeting(response, QDateTime::currentDateTimeUtc());
    if (UpcomingMeetings::isPlaceholderTitle(m_transcriptTitle) && title && !isBusyStatus(m_status)
        && segments().isEmpty())
        setTranscriptTitle(*title);
}

void TranscriptionSession::applyCalendarPollBackoff(const VeskRecorderError* error)
{
    const qint64 failuresBefore = m_calendarPollFailureCount;
    m_calendarPollFailureCount = failuresBefore + 1;
    if (error && error->kind() == VeskRecorderError::Kind::serverUnavailable)
        m_calendarPollIntervalSeconds = calendarPollBackoffSeconds(failuresBefore);
}

void TranscriptionSession::applyCalendarConnection(const VeskCalendarEventResponse& response)
{
    setCalendarConnected(response.connected.value_or(true));
    QList<VeskCalendarAttendee> attendees;
    if (response.next_event)
        attendees = response.next_event->attendees;
    else if (response.event)
        attendees = response.event->attendees;
    setCalendarAttendees(attendees, response.user_email);
}

QCoro::Task<> TranscriptionSession::refreshMeetingReminders(VeskCalendarEventResponse response)
{
    if (!m_isSignedIn || isRecording())
        co_return;
    QPointer<TranscriptionSession> self(this);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (m_companions.scheduleMeetingReminders)
        co_await m_companions.scheduleMeetingReminders(UpcomingMeetings::upcomingCalendarEvents(response, now));
    if (!self)
        co_return;
    const std::optional<VeskCalendarEvent> soonest = response.next_event ? response.next_event : response.event;
    if (soonest && m_companions.notifyImminentMeeting)
        m_companions.notifyImminentMeeting(*soonest, QDateTime::currentDateTimeUtc());
}

QCoro::Task<> TranscriptionSession::refreshCalendarAtMeetingStart()
{
    QPointer<TranscriptionSession> self(this);
    VeskRecorderAPI& api = VeskRecorderAPI::shared();
    const auto credentials = co_await api.apiCredentials();
    if (!self)
        co_return;
    if (!credentials)
        co_return;
    VeskCalendarEventResponse response;
    try {
        response = co_await api.fetchCalendarEvent(credentials->baseURL, credentials->token);
    } catch (const Error& error) {
        qCInfo(lcCalendarPoll, "Calendar fetch at meeting start failed: %s", qPrintable(error.description()));
        co_return;
    }
    if (!self)
        co_return;
    applyCalendarConnection(response);
    updateUpcomingMeetings(response);
    const auto title = UpcomingMeetings::calendarTitleForCurrentMeeting(response, QDateTime::currentDateTimeUtc());
    if (UpcomingMeetings::isPlaceholderTitle(m_transcriptTitle) && title)
        setTranscriptTitle(*title);
    co_await loadClients(workspaceForPickerID(m_selectedWorkspacePickerID), false);
}

}  // namespace vesk
