#pragma once

#include "meeting/history/LargeLinesRead.h"
#include "meeting/history/PreparedWeighedWords.h"
#include "meeting/live/LiveCapture.h"
#include "meeting/session/SyncSettlements.h"
#include "meeting/session/TranscriptionSession.h"

namespace vesk {

// Puts the state the session and its small owned objects keep into the case a test needs, where reaching it through the
// user's steps would cost a whole meeting or a service round trip. Views never set this state; only tests come through here.
class TranscriptionSessionTestAccess {
public:
    using S = TranscriptionSession;
    static void setStatus(S& s, const S::Status& value) { s.setStatus(value); }
    static void setIsGeneratingMeetingCoachRecap(S& s, bool value)
    {
        s.coachReview().setIsGeneratingMeetingCoachRecap(value);
    }
    static void setLaunchAtLoginRequiresApproval(S& s, bool value)
    {
        s.launchAtLogin().setLaunchAtLoginRequiresApproval(value);
    }
    static void setLaunchAtLoginError(S& s, const std::optional<QString>& value)
    {
        s.launchAtLogin().setLaunchAtLoginError(value);
    }
    static void setSyncState(S& s, const S::SyncState& value) { s.setSyncState(value); }
    static void keepSyncedRecord(S& s, SyncSettlements::SyncedRecord record)
    {
        s.m_syncSettlements->keepSyncedRecord(std::move(record));
    }
    static void setHasSyncedThisTranscript(S& s, bool value) { s.setHasSyncedThisTranscript(value); }
    static void setViewingHistoryMeetingID(S& s, const std::optional<QString>& value)
    {
        s.setViewingHistoryMeetingID(value);
    }
    static void setPendingPrepEventKey(S& s, const std::optional<QString>& value)
    {
        s.windowRequests().setPendingPrepEventKey(value);
    }
    // What a capture's start does to the meeting's text, without a capture: the stretch opens and,
    // where the meeting's files hold no audio any more (`filesEmpty`), new files begin after its text.
    static void openCaptureStretch(S& s, bool filesEmpty)
    {
        s.m_liveCapture->noteCaptureStretchStart(false, filesEmpty);
    }
    // Restores a meeting from its checkpoint as a start after a kill does, and starts its catch-up.
    static void restoreMeeting(S& s, const TranscriptCheckpoint& checkpoint) { s.restoreMeeting(checkpoint); }
    static void setMeetingCoachRecap(S& s, const std::optional<MeetingCoachRecap>& value)
    {
        s.coachReview().setMeetingCoachRecap(value);
    }
    // Whether the lines of `meetingID`, a file too large to read in place, are still being read.
    static bool readsLargeLinesOf(const S& s, const QString& meetingID)
    {
        return s.m_largeLinesRead->isReading(meetingID);
    }
    // Whether the digest of the opened meeting's words, weighed off the GUI thread, waits for its first save.
    static bool isWeighedWordsPrepared(const S& s) { return s.m_preparedWeighedWords->isReady(); }
};

}  // namespace vesk
