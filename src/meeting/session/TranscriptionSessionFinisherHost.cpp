#include "meeting/session/TranscriptionSession.h"

#include "meeting/history/MeetingHistoryRecorder.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

namespace vesk {

namespace {

// The record path a successful sync reported (itself possibly absent); none unless the sync succeeded.
std::optional<std::optional<QString>> syncSuccessDetailPath(const SessionSyncState& state)
{
    if (state.kind() != SessionSyncState::Kind::success)
        return std::nullopt;
    return state.detailPath();
}

}  // namespace

MeetingHistorySnapshot TranscriptionSession::historySnapshot() const
{
    MeetingHistorySnapshot snapshot;
    snapshot.meetingID = m_run->id();
    snapshot.viewingHistoryMeetingID = m_viewingHistoryMeetingID;
    snapshot.transcriptTitle = m_run->title();
    snapshot.sessionRecordedAt = m_run->recordedAt();
    snapshot.accumulatedActiveDuration = m_run->accumulatedSeconds();
    snapshot.durationSeconds = durationSeconds();
    snapshot.hasSyncedThisTranscript = m_hasSyncedThisTranscript;
    snapshot.syncSuccessDetailPath = syncSuccessDetailPath(m_syncState);
    snapshot.selectedWorkspacePickerID = m_taskDraft->selectedWorkspacePickerID();
    snapshot.selectedClientPickerID = m_taskDraft->selectedClientPickerID();
    // While a pass runs, the text that stands on disk, not the pass's progress.
    snapshot.segments = m_transcript->textForDisk();
    snapshot.recognisedLanguage = m_run->recognisedLanguage().code();
    snapshot.meetingLanguage = m_run->keptLanguage();
    snapshot.audioAwaitsLanguage = m_run->audioAwaitsLanguage();
    return snapshot;
}

std::optional<QUrl> TranscriptionSession::syncedRecordURL(const QString& apiBase) const
{
    return MeetingHistoryRecorder::syncedRecordURL(syncSuccessDetailPath(m_syncState), m_viewingHistoryMeetingID,
                                                   m_run->id(), apiBase);
}

}  // namespace vesk
