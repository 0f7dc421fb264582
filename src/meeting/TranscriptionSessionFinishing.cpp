#include "meeting/TranscriptionSession.h"

#include "core/DiagnosticsLogger.h"
#include "meeting/FinalCheckpoint.h"
#include "meeting/FinalTranscriptChoice.h"
#include "meeting/MeetingEchoFilter.h"
#include "meeting/MeetingHistoryRecorder.h"
#include "meeting/MeetingHistoryStore.h"
#include "speech/SpeechEngines.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "speech/text/DictationTextCleanup.h"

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
    return FinalTranscriptChoice::looksIncomplete(FinalTranscriptChoice::wordCount(m_segments), activeDuration());
}

bool TranscriptionSession::micRecordedSilence() const
{
    return FinalCheckpoint::micRecordedSilence(m_persistence);
}

void TranscriptionSession::stripEcho()
{
    QList<MeetingSegmentDraft> drafts;
    for (const TranscriptSegment& segment : std::as_const(m_segments)) {
        MeetingSegmentDraft draft{static_cast<const SegmentFields&>(segment)};
        draft.text = DictationTextCleanup::filterTranscriptNoise(segment.text);
        if (!draft.text.isEmpty())
            drafts.append(draft);
    }
    const QList<MeetingSegmentDraft> kept = MeetingEchoFilter::stripEcho(drafts);
    if (kept.size() < drafts.size())
        DiagnosticsLogger::shared().logLifecycle(
            QStringLiteral("echo_strip dropped=%1 kept=%2").arg(drafts.size() - kept.size()).arg(kept.size()));
    const bool unchanged = kept.size() == m_segments.size() &&
                           std::equal(kept.cbegin(), kept.cend(), m_segments.cbegin(),
                                      [](const MeetingSegmentDraft& d, const TranscriptSegment& s) { return d.text == s.text; });
    if (unchanged) {
        meetingSegmentDrafts();
        return;
    }
    QList<TranscriptSegment> rebuilt;
    for (const MeetingSegmentDraft& draft : kept)
        rebuilt.append({static_cast<const SegmentFields&>(draft)});
    setSegments(rebuilt);
    meetingSegmentDrafts();
    m_themSpeakerRegistry->registerThemSpeakerIDs(m_segments);
    m_meSpeakerRegistry->registerMeSpeakerIDs(m_segments);
    relabelThemSegments();
    relabelMeSegments();
}

void TranscriptionSession::rewriteSegmentFile() const
{
    // Recovery prefers the segment file to the checkpoint, so it must hold exactly the transcript that stands.
    if (!m_persistence)
        return;
    m_persistence->rewriteSegments(PersistedTranscriptSegment::fromSegments(m_segments));
}

void TranscriptionSession::finalizeTranscript(bool checkCompleteness, const QList<TranscriptSegment>& liveSnapshot,
                                              bool restoreLiveSnapshot, bool skipDensityComparison)
{
    namespace F = FinalTranscriptChoice;
    const F::Choice choice = F::choose(liveSnapshot, m_segments, {checkCompleteness, restoreLiveSnapshot, skipDensityComparison});
    if (choice.restoreSnapshot) {
        setSegments(liveSnapshot);
        m_nextSegmentOrder = liveSnapshot.size();
        stripEcho();
    }
    if (choice.sentence)
        setProcessingStatusMessage(*choice.sentence);
    rewriteSegmentFile();
    const auto checkpointSoon = [this] {
        if (m_finishingSeams.writeCheckpointSoon)
            m_finishingSeams.writeCheckpointSoon();
    };
    if (choice.restoreSnapshot)
        checkpointSoon();
    if (choice.stop)
        return;

    F::AudioFacts audio;
    if (m_persistence) {
        audio.hasFiles = true;
        audio.anyAudioFile = QFileInfo::exists(m_persistence->micPCMPath()) || QFileInfo::exists(m_persistence->themPCMPath());
        audio.micSamples = TranscriptPersistence::sampleCount(m_persistence->micPCMPath());
        audio.micSilent = m_segments.isEmpty() && micRecordedSilence();
    }
    const bool incomplete = !m_segments.isEmpty() && transcriptLooksIncomplete();
    const F::Settlement settlement =
        F::settle(m_segments.size(), incomplete, checkCompleteness, audio, m_processingStatusMessage);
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
            m_persistence, {m_sessionRecordedAt, activeDuration(), m_transcriptTitle, m_segments, names});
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
                                                 m_processingStatusMessage, m_segments.size());
    if (!plan)
        return;
    setStatus(plan->status);
    setInterimPartial(QString());
    setTranscriptionBacklogSeconds(0);
    setProcessingStatusMessage(plan->statusLine);
    m_finishingActivity.end(activityToken);
    m_themSpeakerRegistry->registerThemSpeakerIDs(m_segments);
    m_meSpeakerRegistry->registerMeSpeakerIDs(m_segments);
    relabelThemSegments();
    relabelMeSegments();
    if (plan->saveHistory) {
        saveMeetingHistoryEntry(m_hasSyncedThisTranscript, std::nullopt);
        reloadMeetingHistory();
        if (m_finishingSeams.generateMeetingCoachRecap)
            QMetaObject::invokeMethod(this, m_finishingSeams.generateMeetingCoachRecap, Qt::QueuedConnection);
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
    snapshot.segments = m_segments;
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
