#include "meeting/TranscriptionSession.h"

#include <QPointer>

namespace vesk {

void TranscriptionSession::connectCalendar()
{
    CalendarFeed* feed = m_calendarFeed.get();
    connect(feed, &CalendarFeed::calendarConnectedChanged, this, &TranscriptionSession::calendarConnectedChanged);
    connect(feed, &CalendarFeed::calendarSyncErrorChanged, this, &TranscriptionSession::calendarSyncErrorChanged);
    connect(feed, &CalendarFeed::currentMeetingTitleChanged, this, &TranscriptionSession::currentMeetingTitleChanged);
    connect(feed, &CalendarFeed::currentMeetingEndChanged, this, &TranscriptionSession::currentMeetingEndChanged);
    connect(feed, &CalendarFeed::currentMeetingURLChanged, this, &TranscriptionSession::currentMeetingURLChanged);
    connect(feed, &CalendarFeed::nextMeetingTitleChanged, this, &TranscriptionSession::nextMeetingTitleChanged);
    connect(feed, &CalendarFeed::nextMeetingStartChanged, this, &TranscriptionSession::nextMeetingStartChanged);
    connect(feed, &CalendarFeed::nextMeetingURLChanged, this, &TranscriptionSession::nextMeetingURLChanged);
    connect(feed, &CalendarFeed::upcomingMeetingsChanged, this, &TranscriptionSession::upcomingMeetingsChanged);
    connect(feed, &CalendarFeed::meetingRemindersEnabledChanged, this,
            &TranscriptionSession::meetingRemindersEnabledChanged);
    connect(feed, &CalendarFeed::meetingRemindersAuthorizedChanged, this,
            &TranscriptionSession::meetingRemindersAuthorizedChanged);
    connect(feed, &CalendarFeed::pollDue, this, &TranscriptionSession::discardStaleSession);
    connect(feed, &CalendarFeed::fetched, this, &TranscriptionSession::applyFetchedCalendarTitle);
}

void TranscriptionSession::applyDefaultMeetingTitle()
{
    const auto title =
        UpcomingMeetings::titleAtMeetingStart(m_run->title(), calendarSnapshot(), QDateTime::currentDateTimeUtc());
    if (title)
        m_run->setTitle(*title);
}

void TranscriptionSession::applyFetchedCalendarTitle(const VeskCalendarEventResponse& response)
{
    // Read the status and the transcript again: a meeting may have started while the fetch was suspended.
    const auto kind = m_status.kind();
    const bool busy = isRecording() || kind == Status::Kind::processing;
    const auto title = UpcomingMeetings::calendarTitleForCurrentMeeting(response, QDateTime::currentDateTimeUtc());
    if (UpcomingMeetings::isPlaceholderTitle(m_run->title()) && title && !busy && m_transcript->segments().isEmpty())
        m_run->setTitle(*title);
}

QCoro::Task<> TranscriptionSession::refreshCalendarAtMeetingStart()
{
    QPointer<TranscriptionSession> self(this);
    const std::optional<VeskCalendarEventResponse> response = co_await m_calendarFeed->fetchAtMeetingStart();
    if (!self || !response)
        co_return;
    const auto title = UpcomingMeetings::calendarTitleForCurrentMeeting(*response, QDateTime::currentDateTimeUtc());
    if (UpcomingMeetings::isPlaceholderTitle(m_run->title()) && title)
        m_run->setTitle(*title);
    co_await loadClients(m_taskDraft->workspaceForPickerID(selectedWorkspacePickerID()), false);
}

}  // namespace vesk
