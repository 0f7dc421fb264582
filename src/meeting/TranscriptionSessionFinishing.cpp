#include "meeting/TranscriptionSession.h"

#include "core/DiagnosticsLogger.h"
#include "meeting/FinalCheckpoint.h"
#include "meeting/FinalTranscriptChoice.h"
#include "meeting/MeetingHistoryRecorder.h"
#include "meeting/MeetingHistoryStore.h"
#include "speech/SpeechEngines.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QFileInfo>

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

bool TranscriptionSession::isCurrentWork(qint64 generation, const std::optional<QString>& meetingID,
                                         const std::optional<CancellationToken>& token) const
{
    return !(token && token->isCancelled()) && generation == m_transcriptWorkGeneration && meetingID == m_meetingID;
}

bool TranscriptionSession::transcriptLooksIncomplete() const
{
    return FinalTranscriptChoice::looksIncomplete(FinalTranscriptChoice::wordCount(segments()), activeDuration());
}

bool TranscriptionSession::micRecordedSilence() const
{
    return FinalCheckpoint::micRecordedSilence(m_persistence);
}

void TranscriptionSession::finalizeTranscript(bool checkCompleteness, const QList<TranscriptSegment>& liveSnapshot,
                                              bool restoreLiveSnapshot, bool skipDensityComparison)
{
    namespace F = FinalTranscriptChoice;
    const F::Choice choice = F::choose(liveSnapshot, segments(), {checkCompleteness, restoreLiveSnapshot, skipDensityComparison});
    if (choice.restoreSnapshot) {
        m_transcript->restore(liveSnapshot);
        stripEcho();
    }
    if (choice.sentence)
        setProcessingStatusMessage(*choice.sentence);
    m_transcript->rewriteSegmentFile();
    const auto checkpointSoon = [this] { writeCheckpointSoon(); };
    if (choice.restoreSnapshot)
        checkpointSoon();
    if (choice.stop)
        return;

    F::AudioFacts audio;
    if (m_persistence) {
        audio.hasFiles = true;
        audio.anyAudioFile = QFileInfo::exists(m_persistence->micPCMPath()) || QFileInfo::exists(m_persistence->themPCMPath());
        audio.micSamples = TranscriptPersistence::sampleCount(m_persistence->micPCMPath());
        audio.micSilent = segments().isEmpty() && micRecordedSilence();
    }
    const bool incomplete = !segments().isEmpty() && transcriptLooksIncomplete();
    const F::Settlement settlement =
        F::settle(segments().size(), incomplete, checkCompleteness, audio, m_processingStatusMessage);
    if (settlement.statusLine)
        setProcessingStatusMessage(*settlement.statusLine);
    switch (settlement.ending) {
    case F::Ending::none:
        break;
    case F::Ending::checkpointSoon:
        if (!choice.restoreSnapshot)
            checkpointSoon();
        break;
    case F::Ending::finalCheckpointAndDrop: {
        QMap<QString, QString> names;
        for (const auto& [index, name] : themSpeakerNamesForCheckpoint(m_themSpeakerRegistry->customNames()))
            names.insert(index, name);
        const auto result = FinalCheckpoint::writeAndDropAudio(
            m_persistence, {m_sessionRecordedAt, activeDuration(), m_transcriptTitle, segments(), names});
        // A checkpoint that could not be written keeps the audio; the one-shot write tries again.
        if (result == FinalCheckpoint::Result::writeFailed)
            checkpointSoon();
        break;
    }
    }
}

void TranscriptionSession::completeProcessing(qint64 generation, const std::optional<QString>& meetingID,
                                              const std::optional<Status>& statusAfter, quint64 activityToken)
{
    const auto plan = ProcessingCompletion::plan(isCurrentWork(generation, meetingID), m_status, statusAfter,
                                                 m_processingStatusMessage, segments().size());
    if (!plan)
        return;
    setStatus(plan->status);
    setInterimPartial(QString());
    setTranscriptionBacklogSeconds(0);
    setProcessingStatusMessage(plan->statusLine);
    m_finishingActivity.end(activityToken);
    m_transcript->registerAndRelabelSpeakers();
    if (plan->saveHistory) {
        saveMeetingHistoryEntry(m_hasSyncedThisTranscript, std::nullopt);
        reloadMeetingHistory();
        QMetaObject::invokeMethod(this, [this] { startMeetingCoachRecap(); }, Qt::QueuedConnection);
    }
    if (ProcessingCompletion::mayResumeBackgroundLoading(isRecording(), m_isRecoveringArchivedTranscript))
        SpeechEngines::prewarmAfterMeeting();
}

MeetingHistorySnapshot TranscriptionSession::historySnapshot() const
{
    MeetingHistorySnapshot snapshot;
    snapshot.meetingID = m_meetingID;
    snapshot.viewingHistoryMeetingID = m_viewingHistoryMeetingID;
    snapshot.transcriptTitle = m_transcriptTitle;
    snapshot.sessionRecordedAt = m_sessionRecordedAt;
    snapshot.accumulatedActiveDuration = m_accumulatedActiveDuration;
    snapshot.durationSeconds = durationSeconds();
    snapshot.hasSyncedThisTranscript = m_hasSyncedThisTranscript;
    snapshot.syncSuccessDetailPath = syncSuccessDetailPath(m_syncState);
    snapshot.selectedWorkspacePickerID = selectedWorkspacePickerID();
    snapshot.selectedClientPickerID = selectedClientPickerID();
    snapshot.segments = segments();
    return snapshot;
}

void TranscriptionSession::saveMeetingHistoryEntry(bool synced, const std::optional<QString>& detailPath)
{
    const auto savedUnder = MeetingHistoryRecorder::save(historySnapshot(), synced, detailPath);
    if (savedUnder && !m_meetingID)
        m_meetingID = savedUnder;
}

std::optional<QUrl> TranscriptionSession::syncedRecordURL(const QString& apiBase) const
{
    return MeetingHistoryRecorder::syncedRecordURL(syncSuccessDetailPath(m_syncState), m_viewingHistoryMeetingID,
                                                   m_meetingID, apiBase);
}

}  // namespace vesk
