#pragma once

#include "meeting/TranscriptionSession.h"

namespace vesk {

// Puts the state the session keeps into the case a test needs, where reaching it through the user's steps would
// cost a whole meeting or a service round trip. Views never set this state; only tests come through here.
class TranscriptionSessionTestAccess {
public:
    using S = TranscriptionSession;
    static void setStatus(S& s, const S::Status& value) { s.setStatus(value); }
    static void setMeetingDate(S& s, const QString& value) { s.setMeetingDate(value); }
    static void setIsGeneratingMeetingCoachRecap(S& s, bool value) { s.setIsGeneratingMeetingCoachRecap(value); }
    static void setLaunchAtLoginRequiresApproval(S& s, bool value) { s.setLaunchAtLoginRequiresApproval(value); }
    static void setLaunchAtLoginError(S& s, const std::optional<QString>& value) { s.setLaunchAtLoginError(value); }
    static void setSyncState(S& s, const S::SyncState& value) { s.setSyncState(value); }
    static void setHasSyncedThisTranscript(S& s, bool value) { s.setHasSyncedThisTranscript(value); }
    static void setCalendarClientMatchHint(S& s, const std::optional<QString>& value)
    {
        s.setCalendarClientMatchHint(value);
    }
    static void setViewingHistoryMeetingID(S& s, const std::optional<QString>& value)
    {
        s.setViewingHistoryMeetingID(value);
    }
    static void setPendingPrepEventKey(S& s, const std::optional<QString>& value) { s.setPendingPrepEventKey(value); }
    static void setMeetingCoachRecap(S& s, const std::optional<MeetingCoachRecap>& value)
    {
        s.setMeetingCoachRecap(value);
    }
};

}  // namespace vesk
