#pragma once

#include "meeting/MeetingHistoryEntry.h"

#include "core/Logging.h"

// Session operations the application calls that are joining the session in work landing beside this wiring: a
// saved meeting's opening, closing, deleting and discarding, the re-run of the vocabulary over the shown
// transcript, and the test for saved audio to transcribe again. Each call goes to the
// session's operation of that name once the session has it; until then it is logged and does nothing. Every
// caller of these goes through here, so each one becomes a direct call when its operation is in.
VESK_DECLARE_LOG(lcPendingSession)

namespace vesk::PendingSessionOperations {

inline void notYet(const char* operation)
{
    qCInfo(lcPendingSession, "%s: the meeting session does not offer this yet", operation);
}

template <typename Session>
void discardMeeting(Session& session)
{
    if constexpr (requires { session.discardMeeting(); })
        session.discardMeeting();
    else
        notYet("discardMeeting");
}

// Leaving a finished or shown meeting keeps its history entry. Its saved audio is to stay while the window still
// offers to transcribe it again, which takes a leave of the session's own; until the session has one, the reset
// after a meeting (which deletes the remaining recording files) stands in.
template <typename Session>
void leaveMeeting(Session& session)
{
    if constexpr (requires { session.leaveMeeting(); })
        session.leaveMeeting();
    else if constexpr (requires { session.resetAfterMeeting(); })
        session.resetAfterMeeting();
    else
        notYet("resetAfterMeeting");
}

template <typename Session>
void openHistoryMeeting(Session& session, const MeetingHistoryEntry& entry)
{
    if constexpr (requires { session.openHistoryMeeting(entry); })
        session.openHistoryMeeting(entry);
    else
        notYet("openHistoryMeeting");
}

template <typename Session>
void deleteHistoryMeeting(Session& session, const MeetingHistoryEntry& entry)
{
    if constexpr (requires { session.deleteHistoryMeeting(entry); })
        session.deleteHistoryMeeting(entry);
    else if constexpr (requires { session.deleteHistoryMeeting(entry.id); })
        session.deleteHistoryMeeting(entry.id);
    else
        notYet("deleteHistoryMeeting");
}

template <typename Session>
void reapplyVocabularyCorrections(Session& session)
{
    if constexpr (requires { session.reapplyVocabularyCorrections(); })
        session.reapplyVocabularyCorrections();
    else
        notYet("reapplyVocabularyCorrections");
}

// Without the session's answer no saved audio is offered for a re-transcription.
template <typename Session>
bool hasSavedAudio(const Session& session)
{
    if constexpr (requires { session.hasSavedAudio(); })
        return session.hasSavedAudio();
    else
        return false;
}

}  // namespace vesk::PendingSessionOperations
