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

// A saved-audio pass's view of the session, for the work captured when it began: its recogniser, the segment
// commit, the positions the transcript reaches, the tidy-ups and the progress texts.
class TranscriptionSession::SavedAudioWork final : public SavedAudioPassWork {
public:
    SavedAudioWork(QPointer<TranscriptionSession> session, qint64 generation, std::optional<QString> meetingID,
                   CancellationToken token)
        : m_session(std::move(session)), m_generation(generation), m_meetingID(std::move(meetingID)), m_token(token)
    {
    }

    // ---- Each stream ----
    bool isCurrent() const override
    {
        return m_session && m_session->isCurrentWork(m_generation, m_meetingID, m_token);
    }
    QCoro::Task<QString> recognize(QByteArray pcm) override { return SpeechEngines::transcribeArchivePCM(pcm); }
    QCoro::Task<> commit(QString text, QList<float> samples, QDateTime date, ArchivedPCMStream stream, bool skip,
                         qint64 endSample) override
    {
        const QPointer<TranscriptionSession> self = m_session;
        if (self)
            co_await self->commitDiarizedChunk(text, samples, date, stream == ArchivedPCMStream::them, false, skip,
                                               endSample);
    }
    void windowHandled(ArchivedPCMStream stream, qint64 endSample) override
    {
        qint64& position = stream == ArchivedPCMStream::them ? m_session->m_transcribedPositions.them
                                                             : m_session->m_transcribedPositions.me;
        position = std::max(position, endSample);
    }
    void consolidate() override
    {
        m_session->meetingSegmentDrafts();
        m_session->m_transcript->registerSpeakers();
    }
    void finishRange() override
    {
        m_session->meetingSegmentDrafts();
        m_session->m_transcript->registerAndRelabelSpeakers();
    }
    void showProgress(const QString& text) override { m_session->showFinishingText(text); }
    void log(const QString& line) override { logLifecycle(line); }
    void logTranscript(const QString& text, double start, double end) override
    {
        DiagnosticsLogger::shared().logTranscript(text, start, end);
    }

    // ---- The full pass ----
    QCoro::Task<> ensureModelLoaded() override { return SpeechEngines::ensureArchiveModelLoaded(); }
    void resetChunkDiarizationSkip() override { m_session->m_skipDiarizationForRestOfArchivePass = false; }
    void suspendBackgroundModelLoad() override { SpeechEngines::suspendBackgroundMeetingLoad(); }
    void setPerSegmentEchoSuppressed(bool on) override
    {
        if (m_session)
            m_session->m_transcript->setPerSegmentEchoSuppressed(on);
    }
    void afterBatch() override
    {
        m_session->meetingSegmentDrafts();
        if (m_session->m_sessionRecordedAt)
            m_session->writeCheckpointSoon();
    }
    void setStatusLine(const QString& line) override
    {
        if (m_session)
            m_session->setProcessingStatusMessage(line);
    }
    void showMicOnlyNotice() override
    {
        if (m_session && !m_session->m_systemAudioNotice)
            m_session->setProcessingStatusMessage(SavedAudioPass::micOnlySentence);
    }
    void wrapUp() override
    {
        m_session->stripEcho();
        m_session->meetingSegmentDrafts();
        m_session->m_transcript->registerAndRelabelSpeakers();
        m_session->clearProgressTexts({QStringLiteral("Transcribing")});
    }

private:
    QPointer<TranscriptionSession> m_session;
    qint64 m_generation = 0;
    std::optional<QString> m_meetingID;
    CancellationToken m_token;
};

std::shared_ptr<SavedStreamWork> TranscriptionSession::savedStreamWork(qint64 generation,
                                                                       std::optional<QString> meetingID,
                                                                       CancellationToken token)
{
    return std::make_shared<SavedAudioWork>(QPointer<TranscriptionSession>(this), generation, std::move(meetingID),
                                            token);
}

QCoro::Task<bool> TranscriptionSession::transcribeSavedAudio(bool suppressMicOnlyNotice, bool skipChunkDiarization,
                                                             bool micFirst, qint64 generation,
                                                             std::optional<QString> meetingID,
                                                             std::optional<TranscriptPersistence> persistence,
                                                             CancellationToken token)
{
    const std::optional<QString> meeting = meetingID ? meetingID : m_meetingID;
    const std::shared_ptr<SavedAudioPassWork> work =
        std::make_shared<SavedAudioWork>(QPointer<TranscriptionSession>(this), generation, meeting, token);
    const int limit = SavedStreamRecognition::attemptLimitSeconds(SpeechEngines::isDictationModelInstalled());
    // Named, not built inside the awaited call (the await rule, core/Async.h).
    // The files' sample 0 was recorded when they began: at the meeting's start, or at the resume that followed
    // the deletion of an earlier stretch's audio.
    const QDateTime filesBegan =
        m_transcript->savedAudioStartedAt().value_or(m_sessionRecordedAt.value_or(QDateTime::currentDateTimeUtc()));
    const SavedAudioPassRequest request{persistence ? persistence : m_persistence, suppressMicOnlyNotice,
                                        skipChunkDiarization, micFirst, filesBegan, limit};
    co_return co_await SavedAudioPass::run(request, work);
}

// The relabel stage's view of the session, for the work captured when it began.
class TranscriptionSession::LabellingWork final : public SpeakerLabellingWork {
public:
    LabellingWork(QPointer<TranscriptionSession> session, qint64 generation, std::optional<QString> meetingID,
                  CancellationToken token)
        : m_session(std::move(session))
        , m_generation(generation)
        , m_meetingID(std::move(meetingID))
        , m_token(token)
        , m_meRegistry(m_session->m_meSpeakerRegistry.get())
        , m_themRegistry(m_session->m_themSpeakerRegistry.get())
    {
    }

    bool isCurrent() const override
    {
        return m_session && m_session->isCurrentWork(m_generation, m_meetingID, m_token);
    }
    QList<TranscriptSegment> segments() const override
    {
        return m_session ? m_session->segments() : QList<TranscriptSegment>();
    }
    void setSegments(const QList<TranscriptSegment>& segments) override { m_session->setSegments(segments); }
    ThemSpeakerRegistry& meRegistry() override { return *m_meRegistry; }
    ThemSpeakerRegistry& themRegistry() override { return *m_themRegistry; }
    QCoro::Task<bool> waitForModel(double limit) override
    {
        const QPointer<TranscriptionSession> self = m_session;
        if (!self)
            co_return false;
        co_return co_await self->diarization().ensureLoadedIfPossible(float(limit));
    }
    QCoro::Task<std::optional<DiarizationResult>> diarize(QVector<float> samples, double timeout) override
    {
        const QPointer<TranscriptionSession> self = m_session;
        if (!self)
            co_return std::nullopt;
        // Named values only in the awaited call (the await rule, core/Async.h).
        const DiarizationProgress noProgress;
        const float timeoutSeconds = float(timeout);
        co_return co_await self->diarization().diarize(samples, noProgress, timeoutSeconds);
    }
    void showStatus(const QString& text) override { m_session->showFinishingText(text); }
    void log(const QString& line) override { logLifecycle(line); }
    void modelNotReady() override
    {
        if (isCurrent())
            m_session->showFinishingText(speakerModelLoadingSentence);
    }
    void relabelStream(ArchivedPCMStream stream) override
    {
        m_session->relabelStreamSegments(stream == ArchivedPCMStream::them);
    }
    void tidyTranscript() override
    {
        m_session->stripEcho();
        m_session->meetingSegmentDrafts();
        m_session->m_transcript->registerAndRelabelSpeakers();
    }
    void clearLabellingTexts() override
    {
        m_session->clearProgressTexts({QStringLiteral("Labelling"), QStringLiteral("Loading speaker")});
    }

private:
    QPointer<TranscriptionSession> m_session;
    qint64 m_generation = 0;
    std::optional<QString> m_meetingID;
    CancellationToken m_token;
    // Taken when the stage begins, as the stage's engine work holds them.
    ThemSpeakerRegistry* m_meRegistry = nullptr;
    ThemSpeakerRegistry* m_themRegistry = nullptr;
};

QCoro::Task<> TranscriptionSession::relabelSpeakersFromSavedAudio(qint64 generation, std::optional<QString> meetingID,
                                                                   std::optional<TranscriptPersistence> persistence,
                                                                   CancellationToken token)
{
    const std::shared_ptr<SpeakerLabellingWork> work =
        std::make_shared<LabellingWork>(QPointer<TranscriptionSession>(this), generation, meetingID, token);
    m_skipDiarizationForRestOfArchivePass = false;
    const std::optional<TranscriptPersistence> files = persistence ? persistence : m_persistence;
    const std::optional<QDateTime> recordedAt = m_sessionRecordedAt;
    co_await ArchiveSpeakerLabelling::run(files, recordedAt, work);
}

// One drain's view of the session: the stopped recognisers, with the final flush marked on the live path and the
// links that flush added to the result chain awaited, and the finishing steps on the work captured at stop.
class TranscriptionSession::DrainWork final : public StoppedRecognizers, public DrainSteps {
public:
    DrainWork(QPointer<TranscriptionSession> session, DrainInputs inputs, std::shared_ptr<StoppedRecognizers> stopped)
        : m_session(std::move(session)), m_inputs(std::move(inputs)), m_stopped(std::move(stopped))
    {
    }

    // ---- The stopped recognisers ----
    QCoro::Task<> flush() override
    {
        const QPointer<TranscriptionSession> self = m_session;
        const std::shared_ptr<StoppedRecognizers> stopped = m_stopped;
        if (!self)
            co_return;
        self->liveCapture().setFinalFlushUnderWay(true);
        // Also when the drain is abandoned in the middle of the flush: later results belong to no meeting.
        const auto done = qScopeGuard([self] {
            if (self)
                self->liveCapture().setFinalFlushUnderWay(false);
        });
        co_await stopped->flush();
    }
    // After the final flush: where the live recognisers got to in the files is where the transcript reaches.
    DrainCounters counters() const override
    {
        if (isCurrent())
            m_session->m_transcribedPositions = m_stopped->positions();
        return m_stopped->counters();
    }
    SavedAudioPositions positions() const override { return m_stopped->positions(); }
    void cancel() override { m_stopped->cancel(); }
    QCoro::Task<> drainResultChain() override
    {
        const QPointer<TranscriptionSession> self = m_session;
        const std::shared_ptr<StoppedRecognizers> stopped = m_stopped;
        // A flush that outlived its bound has had its processors cancelled: nothing more of it is taken.
        if (self)
            self->liveCapture().setFinalFlushUnderWay(false);
        co_await stopped->drainResultChain();
        if (!self || !self->liveCapture().themResultChain())
            co_return;
        // The links the final flush added behind the chain handed over at Stop.
        const SharedTask<> flushed = *self->liveCapture().takeThemResultChain();
        try {
            co_await flushed.result();
        } catch (...) {
            // A failed link committed nothing; the drain goes on with what the transcript holds.
        }
    }

    // ---- The finishing steps ----
    bool ownerAlive() const override { return !m_session.isNull(); }
    bool isCurrent() const override
    {
        return m_session && m_session->isCurrentWork(m_inputs.generation, m_inputs.meetingID, m_inputs.token);
    }
    void resetChunkDiarizationSkip() override { m_session->m_skipDiarizationForRestOfArchivePass = false; }
    void showStatus(const QString& text) override { m_session->showFinishingText(text); }
    std::optional<QString> statusLine() const override { return m_session->m_processingStatusMessage; }
    void setStatusLine(const std::optional<QString>& line) override { m_session->setProcessingStatusMessage(line); }
    QList<TranscriptSegment> segments() const override { return m_session->segments(); }
    bool transcriptLooksIncomplete() const override { return m_session->transcriptLooksIncomplete(); }
    bool speakerLabelsEnabled() const override { return AppSettings::speakerLabelsEnabled(); }
    void clearForFullPass() override { m_session->clearSavedAudioTextForPass(); }
    QCoro::Task<bool> runFullPass() override
    {
        const QPointer<TranscriptionSession> self = m_session;
        const DrainInputs inputs = m_inputs;
        if (!self)
            co_return false;
        co_return co_await self->transcribeSavedAudio(false, true, true, inputs.generation, inputs.meetingID,
                                                      inputs.persistence, inputs.token);
    }
    QCoro::Task<> runRelabel() override
    {
        const QPointer<TranscriptionSession> self = m_session;
        const DrainInputs inputs = m_inputs;
        if (self)
            co_await self->relabelSpeakersFromSavedAudio(inputs.generation, inputs.meetingID, inputs.persistence,
                                                         inputs.token);
    }
    void finalizeTranscript(bool checkCompleteness, const QList<TranscriptSegment>& liveSnapshot,
                            bool restoreLiveSnapshot, bool skipDensityComparison) override
    {
        m_session->finalizeTranscript(checkCompleteness, liveSnapshot, restoreLiveSnapshot, skipDensityComparison);
    }
    void completeProcessing() override
    {
        if (m_session)
            m_session->completeProcessing(m_inputs.generation, m_inputs.meetingID, m_inputs.statusAfter,
                                          m_inputs.activityToken);
    }
    void log(const QString& line) override { logLifecycle(line); }

private:
    QPointer<TranscriptionSession> m_session;
    DrainInputs m_inputs;
    std::shared_ptr<StoppedRecognizers> m_stopped;
};

QCoro::Task<> TranscriptionSession::drainAfterStop(DrainInputs inputs, std::shared_ptr<StoppedRecognizers> recognizers)
{
    const auto work = std::make_shared<DrainWork>(QPointer<TranscriptionSession>(this), inputs, std::move(recognizers));
    const std::shared_ptr<StoppedRecognizers> stopped = work;
    const std::shared_ptr<DrainSteps> steps = work;
    const MeetingDrainRequest request{inputs.meOffset, inputs.themOffset};
    co_await MeetingDrain::run(request, stopped, steps);
}

}  // namespace vesk
