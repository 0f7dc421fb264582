#include "meeting/session/TranscriptionSession.h"

#include <QPointer>

namespace vesk {

void TranscriptionSession::connectCalendar()
{
    // A poll clears a stale meeting on screen and names a placeholder meeting.
    CalendarFeed* feed = m_calendarFeed.get();
    connect(feed, &CalendarFeed::pollDue, this, &TranscriptionSession::discardStaleSession);
    connect(feed, &CalendarFeed::fetched, this, &TranscriptionSession::applyFetchedCalendarTitle);
}

void TranscriptionSession::applyDefaultMeetingTitle()
{
    const auto title = UpcomingMeetings::titleAtMeetingStart(m_run->title(), m_calendarFeed->snapshot(),
                                                             QDateTime::currentDateTimeUtc());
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
    co_await m_taskDraft->loadClients(m_taskDraft->selectedWorkspace(), false);
}

}  // namespace vesk
