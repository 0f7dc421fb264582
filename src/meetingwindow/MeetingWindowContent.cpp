#include "meetingwindow/MeetingWindowContent.h"

namespace vesk {

bool isRecordingActive(const SessionStatus& status)
{
    using K = SessionStatus::Kind;
    return status.kind() == K::loadingModel || status.kind() == K::recording || status.kind() == K::processing;
}

bool hasMeetingToReturnTo(const SessionStatus& status, bool hasSegments)
{
    return isRecordingActive(status) || status.kind() == SessionStatus::Kind::paused || hasSegments;
}

MeetingContentMode meetingContentMode(const MeetingContentInput& input)
{
    if (input.editingPrep)
        return MeetingContentMode::prepEditor;
    if (input.viewingHistoryMeeting)
        return MeetingContentMode::savedMeeting;
    if (input.browseHistoryList)
        return MeetingContentMode::recentMeetings;
    if (hasMeetingToReturnTo(input.status, input.hasSegments) || input.isRecoveringArchivedTranscript)
        return MeetingContentMode::meeting;
    return MeetingContentMode::startScreen;
}

}  // namespace vesk
