#pragma once

#include "meeting/base/SessionStates.h"

namespace vesk {

// Which of its five contents the meeting window shows.
enum class MeetingContentMode { startScreen, meeting, recentMeetings, savedMeeting, prepEditor };

struct MeetingContentInput {
    bool editingPrep = false;
    bool viewingHistoryMeeting = false;
    bool browseHistoryList = false;
    SessionStatus status;
    bool isRecoveringArchivedTranscript = false;
    bool hasSegments = false;
};

MeetingContentMode meetingContentMode(const MeetingContentInput& input);
// Loading the model, recording or processing: the state that closes the recent-meetings list.
bool isRecordingActive(const SessionStatus& status);
// A meeting the back button returns to: an active status or a transcript.
bool hasMeetingToReturnTo(const SessionStatus& status, bool hasSegments);

}  // namespace vesk
