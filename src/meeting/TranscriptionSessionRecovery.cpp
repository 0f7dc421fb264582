#include "meeting/TranscriptionSession.h"

#include "audio/MixedAudioCaptureService.h"
#include "meeting/MeetingHistoryStore.h"
#include "meeting/MeetingTexts.h"
#include "speech/SpeechEngines.h"
#include "speech/speakers/ThemSpeakerRegistry.h"


namespace vesk {

namespace {

// How old a meeting's recording start may be for its files to be kept and restored: 48 hours.
constexpr qint64 staleAfterSeconds = qint64(TranscriptPersistence::recoveryMaxAgeSeconds);

}  // namespace

void TranscriptionSession::recoverInterruptedMeeting()
{
    const Status::Kind kind = m_status.kind();
    const bool settled = kind == Status::Kind::idle || kind == Status::Kind::paused || kind == Status::Kind::error;
    if (!settled || !segments().isEmpty())
        return;
    // Older checkpoint sets go with their files here.
    const QList<TranscriptCheckpoint> found = TranscriptPersistence::scanCheckpoints(TranscriptPersistence::recoveryMaxAgeSeconds);
    if (found.isEmpty())
        return;
    restoreMeeting(found.constFirst());
}

void TranscriptionSession::restoreMeeting(const TranscriptCheckpoint& checkpoint)
{
    m_meetingID = checkpoint.meetingID;
    m_persistence = TranscriptPersistence::create(checkpoint.meetingID);
    m_transcript->setSavedAudioStartedAt(checkpoint.savedAudioStartedAt);
    // The segment file is written at every commit, the checkpoint only now and then: the file is preferred, and
    // its lines say how far into the audio they reach, so nothing they hold is transcribed a second time.
    const QList<PersistedTranscriptSegment> lines = m_persistence ? m_persistence->loadSegments()
                                                                  : QList<PersistedTranscriptSegment>();
    const QList<PersistedTranscriptSegment>& records = lines.isEmpty() ? checkpoint.segments : lines;
    QList<TranscriptSegment> restored;
    for (const PersistedTranscriptSegment& record : records)
        restored.append(record.toSegment());
    setSegments(restored);
    if (checkpoint.themSpeakerCustomNames)
        m_themSpeakerRegistry->decodeNameMap(*checkpoint.themSpeakerCustomNames);
    m_transcript->registerAndRelabelSpeakers();
    meetingSegmentDrafts();

    setTranscriptTitle(checkpoint.title);
    m_sessionRecordedAt = checkpoint.startedAt;
    m_accumulatedActiveDuration = checkpoint.durationSeconds;
    setMeetingDate(UpcomingMeetings::meetingDateString(QDateTime::currentDateTime()));
    setStatus(Status::idle());
    setSyncState(SyncState::idle());
    setHasSyncedThisTranscript(false);
    m_transcribedPositions = TranscriptCoverage::restoredPositions(
        checkpoint.meTranscribedSamples, checkpoint.themTranscribedSamples, lines, m_transcript->savedAudioStartedAt());

    const qint64 generation = m_transcriptWorkGeneration;
    const std::optional<QString> meetingID = m_meetingID;
    const SavedAudioPositions done = m_transcribedPositions;
    const CancellationToken token = replaceRecoveryTask();
    [](QPointer<TranscriptionSession> self, SavedAudioPositions done, qint64 generation,
       std::optional<QString> meetingID, CancellationToken token) -> QCoro::Task<> {
        if (!self)
            co_return;
        self->setIsRecoveringArchivedTranscript(true);
        if (!token.isCancelled() && self->m_transcriptWorkGeneration == generation) {
            QCoro::Task<> catchUp = self->catchUpRecoveredMeeting(done, generation, meetingID, token);
            co_await catchUp;
        }
        if (!self || self->m_transcriptWorkGeneration != generation)
            co_return;
        self->setIsRecoveringArchivedTranscript(false);
        if (self->m_recoveryTask && self->m_recoveryTask->state() == token.state())
            self->m_recoveryTask.reset();
    }(this, done, generation, meetingID, token);
}

CancellationToken TranscriptionSession::replaceRecoveryTask()
{
    if (m_recoveryTask)
        m_recoveryTask->cancel();
    const CancellationToken token;
    m_recoveryTask = token;
    return token;
}

QCoro::Task<> TranscriptionSession::catchUpRecoveredMeeting(SavedAudioPositions done, qint64 generation,
                                                            std::optional<QString> meetingID, CancellationToken token)
{
    QPointer<TranscriptionSession> self(this);
    const auto stillCurrent = [self, generation, meetingID, token] {
        return self && self->isCurrentWork(generation, meetingID, token);
    };
    const auto finalize = [self, stillCurrent](bool ok, const QList<TranscriptSegment>& snapshot) {
        if (stillCurrent())
            self->finalizeTranscript(ok, snapshot, false, false);
    };
    if (!stillCurrent() || !m_persistence)
        co_return;
    const TranscriptPersistence files = *m_persistence;
    const TranscriptCoverage::CatchUpPlan plan =
        TranscriptCoverage::planCatchUp(TranscriptPersistence::sampleCount(files.micPCMPath()),
                                        TranscriptPersistence::sampleCount(files.themPCMPath()), done, segments().size());
    if (plan.kind == TranscriptCoverage::CatchUpKind::finalizeOnly) {
        finalize(true, {});
        co_return;
    }
    if (plan.kind == TranscriptCoverage::CatchUpKind::replace) {
        // Only the text whose audio is in the files is transcribed again; older text stays.
        const QList<TranscriptSegment> previous = clearSavedAudioTextForPass();
        // Named values only in the awaited call (the await rule, core/Async.h).
        const std::optional<TranscriptPersistence> passFiles = files;
        QCoro::Task<bool> pass = transcribeSavedAudio(true, false, false, generation, meetingID, passFiles, token);
        const bool ok = co_await pass;
        finalize(ok, previous);
        co_return;
    }

    setProcessingStatusMessage(MeetingTexts::catchingUp);
    bool loaded = true;
    try {
        co_await SpeechEngines::ensureArchiveModelLoaded();
    } catch (...) {
        loaded = false;
    }
    if (!stillCurrent())
        co_return;
    if (!loaded) {
        setProcessingStatusMessage(MeetingTexts::catchUpModelUnavailable);
        finalize(false, {});
        co_return;
    }
    const QDateTime filesBegan =
        m_transcript->savedAudioStartedAt().value_or(m_sessionRecordedAt.value_or(QDateTime::currentDateTime()));
    const qint64 seconds = plan.progressSeconds();
    if (plan.transcribeMe()) {
        QCoro::Task<> mine = transcribeArchivedStream(ArchivedPCMStream::me, done.me, filesBegan, seconds, generation,
                                                      meetingID, token);
        co_await mine;
        if (!stillCurrent())
            co_return;
    }
    if (plan.transcribeThem()) {
        QCoro::Task<> theirs = transcribeArchivedStream(ArchivedPCMStream::them, done.them, filesBegan, seconds,
                                                        generation, meetingID, token);
        co_await theirs;
        if (!stillCurrent())
            co_return;
    }
    applyCatchUpResult(MeetingTexts::catchingUp);
    finalize(true, {});
}

QCoro::Task<> TranscriptionSession::transcribeArchivedStream(ArchivedPCMStream stream, qint64 fromSample,
                                                             QDateTime baseDate, qint64 totalSeconds, qint64 generation,
                                                             std::optional<QString> meetingID, CancellationToken token)
{
    if (!m_persistence)
        co_return;
    const QString path = stream == ArchivedPCMStream::them ? m_persistence->themPCMPath() : m_persistence->micPCMPath();
    const std::shared_ptr<SavedStreamWork> work = savedStreamWork(generation, meetingID, token);
    const ArchiveAudio::SampleRange range{fromSample, TranscriptPersistence::sampleCount(path)};
    const int limit = SavedStreamRecognition::attemptLimitSeconds(SpeechEngines::isDictationModelInstalled());
    // Named, not built inside the awaited call (the await rule, core/Async.h).
    const SavedStreamRange request{stream, range, baseDate, totalSeconds, false, limit, path};
    co_await SavedStreamRecognition::run(request, work);
}

void TranscriptionSession::applyCatchUpResult(const QString& statusText)
{
    if (m_processingStatusMessage == statusText)
        setProcessingStatusMessage(std::nullopt);
    if (m_interimPartial == statusText)
        setInterimPartial(QString());
    // The archive transcription's own progress ("Transcribing You… 2s of 2s") is over as well.
    clearProgressTexts({QStringLiteral("Transcribing")});
    m_transcript->registerAndRelabelSpeakers();
}

void TranscriptionSession::discardStaleSession()
{
    const QDateTime reference = m_sessionRecordedAt.value_or(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    if (reference.secsTo(QDateTime::currentDateTimeUtc()) <= staleAfterSeconds)
        return;
    // A saved meeting the user opened from the history is not a left-over, however old it is: it stays on screen
    // with its files until the user leaves it.
    if (m_viewingHistoryMeetingID)
        return;
    switch (m_status.kind()) {
    case Status::Kind::paused:
        m_liveCapture->queueCaptureOperation([](MixedAudioCaptureService& capture) { return capture.stop(); });
        m_liveCapture->stopCheckpointLoop();
        setStatus(Status::idle());
        resetAfterMeeting();
        return;
    case Status::Kind::idle:
    case Status::Kind::error:
        if (!segments().isEmpty())
            resetAfterMeeting();
        return;
    case Status::Kind::loadingModel:
    case Status::Kind::recording:
    case Status::Kind::processing:
        return;
    }
}

void TranscriptionSession::resetAfterMeeting()
{
    const Status::Kind kind = m_status.kind();
    if (kind == Status::Kind::loadingModel || kind == Status::Kind::recording || kind == Status::Kind::processing)
        return;
    if (!m_viewingHistoryMeetingID)
        saveMeetingHistoryEntry(m_hasSyncedThisTranscript, std::nullopt);
    cancelTranscriptWork();
    clearShownMeeting();
    setSelectedClientPickerID(QString());
    m_currentSegmentStartedAt.reset();
    setProcessingStatusMessage(std::nullopt);
    setIsRecoveringArchivedTranscript(false);
    if (m_persistence)
        m_persistence->deleteTranscriptFiles();
    m_persistence.reset();
    m_meetingID.reset();
    // The next meeting finds its own sheet at its start.
    m_meetingPrep->setActiveMeetingPrep(std::nullopt);
    setStatus(Status::idle());
    reloadMeetingHistory();
}

void TranscriptionSession::clearShownMeeting()
{
    setViewingHistoryMeetingID(std::nullopt);
    setSegments({});
    setMeetingCoachRecap(std::nullopt);
    m_meetingCoachRecapFingerprint.reset();
    if (m_meetingCoachRecapTask)
        m_meetingCoachRecapTask->cancel();
    m_meetingCoachRecapTask.reset();
    setIsGeneratingMeetingCoachRecap(false);
    setInterimPartial(QString());
    setTranscriptTitle(QString());
    m_sessionRecordedAt.reset();
    m_accumulatedActiveDuration = 0;
    m_transcript->setSavedAudioStartedAt(std::nullopt);
    m_transcribedPositions = {};
    setSyncState(SyncState::idle());
    setHasSyncedThisTranscript(false);
}

}  // namespace vesk
