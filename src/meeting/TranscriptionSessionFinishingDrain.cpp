#include "meeting/TranscriptionSession.h"

#include "config/AppSettings.h"
#include "core/DiagnosticsLogger.h"
#include "meeting/ArchiveSpeakerLabelling.h"
#include "meeting/MeetingDrain.h"
#include "meeting/ProgressText.h"
#include "meeting/SavedAudioPass.h"
#include "speech/SpeechEngines.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QScopeGuard>
#include <utility>

namespace vesk {

namespace {

void logLifecycle(const QString& note)
{
    DiagnosticsLogger::shared().logLifecycle(note);
}

const QString speakerModelLoadingSentence =
    QStringLiteral("Speaker labels skipped — model still loading. Retry in a moment.");

}  // namespace

void TranscriptionSession::showFinishingText(const QString& text)
{
    setProcessingStatusMessage(text);
    setInterimPartial(text);
}

void TranscriptionSession::clearProgressTexts(const QStringList& prefixes)
{
    for (const QString& prefix : prefixes) {
        if (m_processingStatusMessage && m_processingStatusMessage->startsWith(prefix))
            setProcessingStatusMessage(std::nullopt);
        if (m_interimPartial.startsWith(prefix))
            setInterimPartial(QString());
    }
}

SavedStreamHooks TranscriptionSession::savedStreamHooks(qint64 generation, std::optional<QString> meetingID,
                                                       CancellationToken token)
{
    QPointer<TranscriptionSession> self(this);
    SavedStreamHooks stream;
    stream.isCurrent = [self, generation, meetingID, token] {
        return self && self->isCurrentWork(generation, meetingID, token);
    };
    stream.recognize = [](QByteArray pcm) { return SpeechEngines::transcribeArchivePCM(pcm); };
    stream.commit = [self](QString text, QList<float> samples, QDateTime date, ArchivedPCMStream stream, bool skip,
                           qint64 endSample) -> QCoro::Task<> {
        if (self)
            co_await self->commitDiarizedChunk(text, samples, date, stream == ArchivedPCMStream::them, false, skip,
                                               endSample);
    };
    stream.windowHandled = [self](ArchivedPCMStream stream, qint64 endSample) {
        qint64& position = stream == ArchivedPCMStream::them ? self->m_transcribedPositions.them
                                                             : self->m_transcribedPositions.me;
        position = std::max(position, endSample);
    };
    stream.consolidate = [self] {
        self->meetingSegmentDrafts();
        self->m_transcript->registerSpeakers();
    };
    stream.finishRange = [self] {
        self->meetingSegmentDrafts();
        self->m_transcript->registerAndRelabelSpeakers();
    };
    stream.showProgress = [self](const QString& text) { self->showFinishingText(text); };
    stream.log = logLifecycle;
    stream.logTranscript = [](const QString& text, double start, double end) {
        DiagnosticsLogger::shared().logTranscript(text, start, end);
    };
    return stream;
}

QCoro::Task<bool> TranscriptionSession::transcribeSavedAudio(bool suppressMicOnlyNotice, bool skipChunkDiarization,
                                                             bool micFirst, qint64 generation,
                                                             std::optional<QString> meetingID,
                                                             std::optional<TranscriptPersistence> persistence,
                                                             CancellationToken token)
{
    QPointer<TranscriptionSession> self(this);
    const std::optional<QString> meeting = meetingID ? meetingID : m_meetingID;
    SavedAudioPassHooks hooks;
    hooks.stream = savedStreamHooks(generation, meeting, token);
    hooks.ensureModelLoaded = [] { return SpeechEngines::ensureArchiveModelLoaded(); };
    hooks.resetChunkDiarizationSkip = [self] { self->m_skipDiarizationForRestOfArchivePass = false; };
    hooks.suspendBackgroundModelLoad = [] { SpeechEngines::suspendBackgroundMeetingLoad(); };
    hooks.setPerSegmentEchoSuppressed = [self](bool on) {
        if (self)
            self->m_transcript->setPerSegmentEchoSuppressed(on);
    };
    hooks.afterBatch = [self] {
        self->meetingSegmentDrafts();
        if (self->m_sessionRecordedAt)
            self->writeCheckpointSoon();
    };
    hooks.setStatusLine = [self](const QString& line) {
        if (self)
            self->setProcessingStatusMessage(line);
    };
    hooks.showMicOnlyNotice = [self] {
        if (self && !self->m_systemAudioNotice)
            self->setProcessingStatusMessage(SavedAudioPass::micOnlySentence);
    };
    hooks.wrapUp = [self] {
        self->stripEcho();
        self->meetingSegmentDrafts();
        self->m_transcript->registerAndRelabelSpeakers();
        self->clearProgressTexts({QStringLiteral("Transcribing")});
    };
    const int limit = SavedStreamRecognition::attemptLimitSeconds(SpeechEngines::isDictationModelInstalled());
    // Named, not built inside the awaited call (the await rule, core/Async.h).
    // The files' sample 0 was recorded when they began: at the meeting's start, or at the resume that followed
    // the deletion of an earlier stretch's audio.
    const QDateTime filesBegan =
        m_transcript->savedAudioStartedAt().value_or(m_sessionRecordedAt.value_or(QDateTime::currentDateTimeUtc()));
    const SavedAudioPassRequest request{persistence ? persistence : m_persistence, suppressMicOnlyNotice,
                                        skipChunkDiarization, micFirst, filesBegan, limit};
    co_return co_await SavedAudioPass::run(request, hooks);
}

QCoro::Task<> TranscriptionSession::relabelSpeakersFromSavedAudio(qint64 generation, std::optional<QString> meetingID,
                                                                   std::optional<TranscriptPersistence> persistence,
                                                                   CancellationToken token)
{
    QPointer<TranscriptionSession> self(this);
    SpeakerLabellingHooks hooks;
    hooks.isCurrent = [self, generation, meetingID, token] {
        return self && self->isCurrentWork(generation, meetingID, token);
    };
    hooks.segments = [self] { return self ? self->segments() : QList<TranscriptSegment>(); };
    hooks.setSegments = [self](const QList<TranscriptSegment>& segments) { self->setSegments(segments); };
    hooks.meRegistry = m_meSpeakerRegistry.get();
    hooks.themRegistry = m_themSpeakerRegistry.get();
    hooks.waitForModel = [self](double limit) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->diarization().ensureLoadedIfPossible(float(limit));
    };
    hooks.diarize = [self](QVector<float> samples, double timeout) -> QCoro::Task<std::optional<DiarizationResult>> {
        if (!self)
            co_return std::nullopt;
        // Named values only in the awaited call (the await rule, core/Async.h).
        const DiarizationProgress noProgress;
        const float timeoutSeconds = float(timeout);
        co_return co_await self->diarization().diarize(samples, noProgress, timeoutSeconds);
    };
    hooks.showStatus = [self](const QString& text) { self->showFinishingText(text); };
    hooks.log = logLifecycle;
    hooks.modelNotReady = [self, hooks] {
        if (hooks.isCurrent())
            self->showFinishingText(speakerModelLoadingSentence);
    };
    hooks.relabelStream = [self](ArchivedPCMStream stream) {
        self->relabelStreamSegments(stream == ArchivedPCMStream::them);
    };
    hooks.tidyTranscript = [self] {
        self->stripEcho();
        self->meetingSegmentDrafts();
        self->m_transcript->registerAndRelabelSpeakers();
    };
    hooks.clearLabellingTexts = [self] {
        self->clearProgressTexts({QStringLiteral("Labelling"), QStringLiteral("Loading speaker")});
    };
    m_skipDiarizationForRestOfArchivePass = false;
    const std::optional<TranscriptPersistence> files = persistence ? persistence : m_persistence;
    const std::optional<QDateTime> recordedAt = m_sessionRecordedAt;
    co_await ArchiveSpeakerLabelling::run(files, recordedAt, hooks);
}

QCoro::Task<> TranscriptionSession::drainAfterStop(DrainInputs inputs, LiveProcessorsDrain processors)
{
    QPointer<TranscriptionSession> self(this);
    MeetingDrainHooks hooks;
    hooks.flushProcessors = [self, flush = processors.flush]() -> QCoro::Task<> {
        if (!self)
            co_return;
        self->m_finalFlushUnderWay = true;
        // Also when the drain is abandoned in the middle of the flush: later results belong to no meeting.
        const auto done = qScopeGuard([self] {
            if (self)
                self->m_finalFlushUnderWay = false;
        });
        co_await flush();
    };
    // After the final flush: where the live recognisers got to in the files is where the transcript reaches.
    hooks.readCounters = [self, inputs, read = processors.readCounters, positions = processors.readPositions] {
        if (self && positions && self->isCurrentWork(inputs.generation, inputs.meetingID, inputs.token))
            self->m_transcribedPositions = positions();
        return read();
    };
    hooks.cancelProcessors = processors.cancel;
    hooks.drainResultChain = [self, chain = processors.drainResultChain]() -> QCoro::Task<> {
        // A flush that outlived its bound has had its processors cancelled: nothing more of it is taken.
        if (self)
            self->m_finalFlushUnderWay = false;
        co_await chain();
        if (!self || !self->m_themResultChain)
            co_return;
        // The links the final flush added behind the chain handed over at Stop.
        const SharedTask<> flushed = *std::exchange(self->m_themResultChain, std::nullopt);
        try {
            co_await flushed.result();
        } catch (...) {
            // A failed link committed nothing; the drain goes on with what the transcript holds.
        }
    };
    hooks.sessionAlive = [self] { return !self.isNull(); };
    hooks.isCurrent = [self, inputs] {
        return self && self->isCurrentWork(inputs.generation, inputs.meetingID, inputs.token);
    };
    hooks.resetChunkDiarizationSkip = [self] { self->m_skipDiarizationForRestOfArchivePass = false; };
    hooks.showStatus = [self](const QString& text) { self->showFinishingText(text); };
    hooks.statusLine = [self] { return self->m_processingStatusMessage; };
    hooks.setStatusLine = [self](const std::optional<QString>& line) { self->setProcessingStatusMessage(line); };
    hooks.segments = [self] { return self->segments(); };
    hooks.transcriptLooksIncomplete = [self] { return self->transcriptLooksIncomplete(); };
    hooks.speakerLabelsEnabled = [] { return AppSettings::speakerLabelsEnabled(); };
    hooks.clearForFullPass = [self] { self->clearSavedAudioTextForPass(); };
    hooks.runFullPass = [self, inputs]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->transcribeSavedAudio(false, true, true, inputs.generation, inputs.meetingID,
                                                      inputs.persistence, inputs.token);
    };
    hooks.runRelabel = [self, inputs]() -> QCoro::Task<> {
        if (self)
            co_await self->relabelSpeakersFromSavedAudio(inputs.generation, inputs.meetingID, inputs.persistence,
                                                         inputs.token);
    };
    hooks.finalizeTranscript = [self](bool check, QList<TranscriptSegment> snapshot, bool restore, bool skipDensity) {
        self->finalizeTranscript(check, snapshot, restore, skipDensity);
    };
    hooks.completeProcessing = [self, inputs] {
        if (self)
            self->completeProcessing(inputs.generation, inputs.meetingID, inputs.statusAfter, inputs.activityToken);
    };
    hooks.log = logLifecycle;
    const MeetingDrainRequest request{inputs.meOffset, inputs.themOffset};
    co_await MeetingDrain::run(request, hooks);
}

}  // namespace vesk
