#include "meeting/TranscriptionSession.h"

namespace vesk {

void TranscriptionSession::updateUpcomingMeetings(const VeskCalendarEventResponse& response)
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

void TranscriptionSession::applyDefaultMeetingTitle()
{
    const auto title =
        UpcomingMeetings::titleAtMeetingStart(m_transcriptTitle, calendarSnapshot(), QDateTime::currentDateTimeUtc());
    if (title)
        setTranscriptTitle(*title);
}

std::optional<VeskCalendarEvent> TranscriptionSession::meetingPrepEventAtStart() const
{
    return UpcomingMeetings::eventForMeetingPrep(m_transcriptTitle, calendarSnapshot(),
                                                 QDateTime::currentDateTimeUtc());
}

std::optional<QString> TranscriptionSession::meetingStatusText(bool shorten) const
{
    return UpcomingMeetings::meetingStatusText(calendarSnapshot(), isRecording(), shorten,
                                               QDateTime::currentDateTimeUtc());
}

}  // namespace vesk
