#include "meeting/finishing/MeetingFinisher.h"

#include "config/AppSettings.h"
#include "core/DiagnosticsLogger.h"
#include "meeting/speakers/ArchiveSpeakerLabelling.h"
#include "meeting/speakers/SpeakerNameCarry.h"
#include "meeting/live/ChunkCommitter.h"
#include "meeting/live/MeetingDrain.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/finishing/SavedAudioPass.h"
#include "meeting/transcript/Transcript.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QCoroTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <chrono>
#include <utility>

namespace vesk {

namespace {

constexpr double samplesPerSecond = WhisperStreamProcessor::sampleRate;
constexpr double finishBudgetFactor = 3;
constexpr double finishBudgetExtraSeconds = 20;
constexpr double finishBudgetMinimumSeconds = 45;
constexpr double finishBudgetMaximumSeconds = 900;

void logLifecycle(const QString& note)
{
    DiagnosticsLogger::shared().logLifecycle(note);
}

const QString speakerModelLoadingSentence =
    QStringLiteral("Speaker labels skipped — model still loading. Retry in a moment.");

}  // namespace

// A saved-audio pass's view of the finisher, for the work captured when it began: its recogniser, the segment
// commit, the positions the transcript reaches, the tidy-ups and the progress texts.
class MeetingFinisher::SavedAudioWork final : public SavedAudioPassWork {
public:
    // `model`: the one already loaded for the work, when it is known.
    SavedAudioWork(QPointer<MeetingFinisher> finisher, qint64 generation, std::optional<QString> meetingID,
                   CancellationToken token, std::optional<MeetingModel> model = std::nullopt)
        : m_finisher(std::move(finisher)), m_generation(generation), m_meetingID(std::move(meetingID)), m_token(token),
          m_language(m_finisher->m_run.language()), m_model(model)
    {
    }

    // ---- Each stream ----
    bool isCurrent() const override
    {
        return m_finisher && m_finisher->m_run.isCurrent(m_generation, m_meetingID, m_token);
    }
    QCoro::Task<QString> recognize(QByteArray pcm, std::stop_token stop) override
    {
        // The model is settled once per pass: a multilingual model that failed to load is not tried per window.
        if (!m_model)
            co_await ensureModelLoaded();
        // Named, not built inside the awaited call (the await rule, core/Async.h).
        QCoro::Task<SpeechEngines::ArchiveRecognition> recognising =
            SpeechEngines::recogniseArchivePCM(std::move(pcm), m_language, *m_model, std::move(stop));
        const SpeechEngines::ArchiveRecognition recognition = co_await recognising;
        m_heard.note(recognition.language);
        co_return recognition.text;
    }
    QCoro::Task<> commit(QString text, QList<float> samples, QDateTime date, ArchivedPCMStream stream, bool skip,
                         qint64 endSample) override
    {
        const QPointer<MeetingFinisher> self = m_finisher;
        if (!self)
            co_return;
        if (!text.trimmed().isEmpty())
            ++self->m_savedAudioTextCommits;
        co_await self->m_committer.commitDiarizedChunk(text, samples, date, stream == ArchivedPCMStream::them, false,
                                                      skip, endSample);
    }
    void windowLost(ArchivedPCMStream) override { ++m_lostWindows; }
    void windowHandled(ArchivedPCMStream stream, qint64 endSample) override
    {
        SavedAudioPositions positions = m_finisher->m_run.restingPositions();
        qint64& position = stream == ArchivedPCMStream::them ? positions.them : positions.me;
        position = std::max(position, endSample);
        m_finisher->m_run.setRestingPositions(positions);
    }
    void consolidate() override
    {
        m_finisher->m_transcript.coalesce();
        m_finisher->m_transcript.registerSpeakers();
    }
    void finishRange() override
    {
        m_finisher->m_transcript.coalesce();
        m_finisher->m_transcript.registerAndRelabelSpeakers();
    }
    void showProgress(const QString& text) override { m_finisher->showFinishingText(text); }
    void log(const QString& line) override { logLifecycle(line); }
    void logTranscript(const QString& text, double start, double end) override
    {
        DiagnosticsLogger::shared().logTranscript(text, start, end);
    }
    // The model the work's recognitions run on, once it is settled.
    const std::optional<MeetingModel>& model() const { return m_model; }
    // The language most of its windows that recognised text reported; none before any did.
    std::optional<QString> reportedLanguage() const { return m_heard.code(); }
    // How many of its windows failed or timed out: their audio holds speech that has no text in any language.
    int lostWindows() const { return m_lostWindows; }

    // ---- The full pass ----
    QCoro::Task<MeetingModel> ensureModelLoaded() override
    {
        const QPointer<MeetingFinisher> finisher = m_finisher;
        std::optional<MeetingModel> loaded;
        try {
            loaded = co_await SpeechEngines::ensureArchiveModelLoaded(m_language);
        } catch (...) {
            // A pass without any model recognises nothing: the audio waits for one that loads.
            if (finisher && isCurrent())
                finisher->m_run.noteRecognitionWithoutModel();
            throw;
        }
        const MeetingModel model = *loaded;
        m_model = model;
        // The meeting's text is marked by the model once the pass's text is chosen, not when the model loads; its
        // audio waits for its language as soon as any recognition of it runs on the small model.
        if (finisher && isCurrent())
            finisher->m_run.noteRecognitionOn(model);
        co_return model;
    }
    bool dictationModelInstalled() const override { return SpeechEngines::isDictationModelInstalled(); }
    void resetChunkDiarizationSkip() override { m_finisher->m_committer.resetPassDiarizationSkip(); }
    void suspendBackgroundModelLoad() override { SpeechEngines::suspendBackgroundMeetingLoad(); }
    void setPerSegmentEchoSuppressed(bool on) override
    {
        if (m_finisher)
            m_finisher->m_transcript.setPerSegmentEchoSuppressed(on);
    }
    void afterBatch() override
    {
        m_finisher->m_transcript.coalesce();
        if (m_finisher->m_run.recordedAt())
            m_finisher->m_host.scheduleCheckpoint();
    }
    void setStatusLine(const QString& line) override
    {
        if (m_finisher)
            m_finisher->m_run.setProcessingStatusMessage(line);
    }
    void showMicOnlyNotice() override
    {
        if (m_finisher && !m_finisher->m_run.systemAudioNotice())
            m_finisher->m_run.setProcessingStatusMessage(SavedAudioPass::micOnlySentence);
    }
    void wrapUp() override
    {
        m_finisher->m_transcript.stripEcho();
        m_finisher->m_transcript.coalesce();
        m_finisher->m_transcript.registerAndRelabelSpeakers();
        m_finisher->clearProgressTexts({QStringLiteral("Transcribing")});
    }

private:
    QPointer<MeetingFinisher> m_finisher;
    qint64 m_generation = 0;
    std::optional<QString> m_meetingID;
    CancellationToken m_token;
    MeetingLanguage m_language;
    std::optional<MeetingModel> m_model;
    RecognisedLanguage m_heard;
    int m_lostWindows = 0;
};

std::shared_ptr<SavedStreamWork> MeetingFinisher::savedStreamWork(qint64 generation, std::optional<QString> meetingID,
                                                                  CancellationToken token, MeetingModel model)
{
    return std::make_shared<SavedAudioWork>(QPointer<MeetingFinisher>(this), generation, std::move(meetingID), token,
                                            model);
}

QCoro::Task<bool> MeetingFinisher::transcribeSavedAudio(bool suppressMicOnlyNotice, bool skipChunkDiarization,
                                                        bool micFirst, qint64 generation,
                                                        std::optional<QString> meetingID,
                                                        std::optional<TranscriptPersistence> persistence,
                                                        CancellationToken token)
{
    const std::optional<QString> meeting = meetingID ? meetingID : m_run.id();
    const auto work = std::make_shared<SavedAudioWork>(QPointer<MeetingFinisher>(this), generation, meeting, token);
    // The pass's callers leave only the text whose audio is gone: with none, the pass rebuilds the whole transcript.
    const bool wholeText = m_transcript.segments().isEmpty();
    m_lastPass.reset();
    const qint64 commitsBefore = m_savedAudioTextCommits;
    // The files' sample 0 was recorded when they began: at the meeting's start, or at the resume that followed
    // the deletion of an earlier stretch's audio.
    const QDateTime filesBegan = m_transcript.savedAudioStartedAt().value_or(
        m_run.recordedAt().value_or(QDateTime::currentDateTimeUtc()));
    const SavedAudioPassRequest request{persistence ? persistence : m_run.files(), suppressMicOnlyNotice,
                                        skipChunkDiarization, micFirst, filesBegan, m_passBatchSamples};
    const QPointer<MeetingFinisher> self(this);
    const std::shared_ptr<SavedAudioPassWork> passWork = work;
    const bool ok = co_await SavedAudioPass::run(request, passWork);
    // The pass's text is chosen as any other's, but a window it lost leaves audio that only a later pass can give
    // text to: the pass does not count as having recognised all of it.
    if (self && work->model() && work->isCurrent())
        m_lastPass = PassOnSavedAudio{generation,
                                      meeting,
                                      token,
                                      *work->model(),
                                      ok && wholeText,
                                      m_savedAudioTextCommits > commitsBefore,
                                      work->reportedLanguage(),
                                      ok && work->lostWindows() == 0,
                                      work->lostWindows() > 0};
    co_return ok;
}

// The relabel stage's view of the finisher, for the work captured when it began.
class MeetingFinisher::LabellingWork final : public SpeakerLabellingWork {
public:
    LabellingWork(QPointer<MeetingFinisher> finisher, qint64 generation, std::optional<QString> meetingID,
                  CancellationToken token, KeptSpeakerNames names)
        : m_finisher(std::move(finisher))
        , m_generation(generation)
        , m_meetingID(std::move(meetingID))
        , m_token(token)
        , m_names(std::move(names))
        , m_meRegistry(&m_finisher->m_meSpeakerRegistry)
        , m_themRegistry(&m_finisher->m_themSpeakerRegistry)
    {
    }

    bool isCurrent() const override
    {
        return m_finisher && m_finisher->m_run.isCurrent(m_generation, m_meetingID, m_token);
    }
    QList<TranscriptSegment> segments() const override
    {
        return m_finisher ? m_finisher->m_transcript.segments() : QList<TranscriptSegment>();
    }
    // A pass's lines stand in memory, the text before it kept aside, until its transcript is chosen.
    LineTimes::Dating linesDating() const override
    {
        return m_finisher && m_finisher->m_transcript.standingText() ? LineTimes::Dating::pass
                                                                      : LineTimes::Dating::live;
    }
    void setSegments(const QList<TranscriptSegment>& segments) override
    {
        m_finisher->m_transcript.setSegments(segments);
    }
    ThemSpeakerRegistry& meRegistry() override { return *m_meRegistry; }
    ThemSpeakerRegistry& themRegistry() override { return *m_themRegistry; }
    QCoro::Task<bool> waitForModel(double limit) override
    {
        const QPointer<MeetingFinisher> self = m_finisher;
        if (!self)
            co_return false;
        co_return co_await self->m_committer.diarization().ensureLoadedIfPossible(float(limit));
    }
    QCoro::Task<std::optional<DiarizationResult>> diarize(QVector<float> samples, double timeout) override
    {
        const QPointer<MeetingFinisher> self = m_finisher;
        if (!self)
            co_return std::nullopt;
        // Named values only in the awaited call (the await rule, core/Async.h).
        const DiarizationProgress noProgress;
        const float timeoutSeconds = float(timeout);
        co_return co_await self->m_committer.diarization().diarize(samples, noProgress, timeoutSeconds);
    }
    void showStatus(const QString& text) override { m_finisher->showFinishingText(text); }
    void log(const QString& line) override { logLifecycle(line); }
    void modelNotReady() override
    {
        if (isCurrent())
            m_finisher->showFinishingText(speakerModelLoadingSentence);
    }
    void relabelStream(ArchivedPCMStream stream) override
    {
        m_finisher->m_transcript.relabel(stream == ArchivedPCMStream::them);
    }
    void tidyTranscript() override
    {
        m_finisher->m_transcript.stripEcho();
        m_finisher->m_transcript.coalesce();
        m_finisher->m_transcript.registerAndRelabelSpeakers();
    }
    void clearLabellingTexts() override
    {
        m_finisher->clearProgressTexts({QStringLiteral("Labelling"), QStringLiteral("Loading speaker")});
    }
    KeptSpeakerNames keptNames() const override { return m_names; }
    void showNamesNotice(const QString& text) override
    {
        if (isCurrent())
            m_finisher->m_run.setProcessingStatusMessage(text);
    }
    void carrying(const SpeakerNameCarry& names) override
    {
        if (!isCurrent())
            return;
        m_finisher->m_labellingUnderWay =
            LabellingUnderWay{m_generation, m_meetingID, m_token, std::make_shared<const SpeakerNameCarry>(names)};
        m_finisher->m_labellingTurns = names.turns();
    }
    void keepToldApart(const QSet<qint64>& ids) override
    {
        if (!isCurrent())
            return;
        m_finisher->m_toldApartMeeting = m_meetingID ? m_meetingID : m_finisher->m_run.id();
        m_finisher->m_toldApart = ids;
    }

private:
    QPointer<MeetingFinisher> m_finisher;
    qint64 m_generation = 0;
    std::optional<QString> m_meetingID;
    CancellationToken m_token;
    KeptSpeakerNames m_names;
    // Taken when the stage begins, as the stage's engine work holds them.
    ThemSpeakerRegistry* m_meRegistry = nullptr;
    ThemSpeakerRegistry* m_themRegistry = nullptr;
};

KeptSpeakerNames MeetingFinisher::keepSpeakerNames() const
{
    KeptSpeakerNames kept = KeptSpeakerNames::keep(m_transcript.segments(), m_themSpeakerRegistry);
    if (m_toldApartMeeting && m_toldApartMeeting == m_run.id())
        kept.markToldApart(m_toldApart);
    return kept;
}

std::optional<TextForFiles> MeetingFinisher::labellingSoFar() const
{
    const std::optional<LabellingUnderWay>& labelling = m_labellingUnderWay;
    if (!labelling || m_transcript.standingText()
        || !m_run.isCurrent(labelling->generation, labelling->meetingID, labelling->token))
        return std::nullopt;
    // Worked out on copies: the labelling goes on with the registry and the carry as they are.
    const std::unique_ptr<ThemSpeakerRegistry> registry = m_themSpeakerRegistry.detachedCopy();
    QList<TranscriptSegment> lines = m_transcript.segments();
    if (labelling->names->carried()) {
        SpeakerNameCarry names = *labelling->names;
        lines = names.apply(lines, *registry).lines;
    }
    const qint64 offset = m_meSpeakerRegistry.numberedSpeakerCount();
    for (TranscriptSegment& line : lines)
        if (line.themSpeakerIndex)
            line.speakerLabel = registry->label(*line.themSpeakerIndex, offset);
    return TextForFiles{lines, registry->customNames(), registry->linkedClientIDs()};
}

QCoro::Task<> MeetingFinisher::relabelSpeakersFromSavedAudio(qint64 generation, std::optional<QString> meetingID,
                                                              std::optional<TranscriptPersistence> persistence,
                                                              CancellationToken token, KeptSpeakerNames names)
{
    const std::shared_ptr<SpeakerLabellingWork> work =
        std::make_shared<LabellingWork>(QPointer<MeetingFinisher>(this), generation, meetingID, token, std::move(names));
    m_committer.resetPassDiarizationSkip();
    // The turns of an earlier labelling belong to voices this one gives afresh.
    m_labellingTurns.clear();
    m_labellingUnderWay.reset();
    const std::optional<TranscriptPersistence> files = persistence ? persistence : m_run.files();
    // The labelling reads positions in the saved files, whose sample 0 lies at the resume that followed the
    // deletion of an earlier stretch's audio when there was one, as the full pass reads them.
    std::optional<QDateTime> filesBegan = m_run.recordedAt();
    if (filesBegan && m_transcript.savedAudioStartedAt())
        filesBegan = m_transcript.savedAudioStartedAt();
    const QPointer<MeetingFinisher> self(this);
    co_await ArchiveSpeakerLabelling::run(files, filesBegan, work);
    // Its end gave each person the id it keeps: the lines are the text for the files again.
    if (self)
        m_labellingUnderWay.reset();
}

// One drain's view of the finisher: the stopped recognisers, with the final flush marked on the live path and the
// links that flush added to the result chain awaited, and the finishing steps on the work captured at stop.
class MeetingFinisher::DrainWork final : public StoppedRecognizers, public DrainSteps {
public:
    DrainWork(QPointer<MeetingFinisher> finisher, DrainInputs inputs, std::shared_ptr<StoppedRecognizers> stopped)
        : m_finisher(std::move(finisher)), m_inputs(std::move(inputs)), m_stopped(std::move(stopped))
    {
    }

    // ---- The stopped recognisers ----
    QCoro::Task<> flush() override
    {
        const QPointer<MeetingFinisher> self = m_finisher;
        const std::shared_ptr<StoppedRecognizers> stopped = m_stopped;
        if (!self)
            co_return;
        self->m_committer.setFinalFlushUnderWay(true);
        // Also when the drain is abandoned in the middle of the flush: later results belong to no meeting.
        const auto done = qScopeGuard([self] {
            if (self)
                self->m_committer.setFinalFlushUnderWay(false);
        });
        co_await stopped->flush();
    }
    // After the final flush: where the live recognisers got to in the files is where the transcript reaches.
    DrainCounters counters() const override
    {
        if (isCurrent())
            m_finisher->m_run.setRestingPositions(m_stopped->positions());
        return m_stopped->counters();
    }
    SavedAudioPositions positions() const override { return m_stopped->positions(); }
    void cancel() override { m_stopped->cancel(); }
    QCoro::Task<> drainResultChain() override
    {
        const QPointer<MeetingFinisher> self = m_finisher;
        const std::shared_ptr<StoppedRecognizers> stopped = m_stopped;
        // A flush that outlived its bound has had its processors cancelled: nothing more of it is taken.
        if (self)
            self->m_committer.setFinalFlushUnderWay(false);
        co_await stopped->drainResultChain();
        if (!self)
            co_return;
        // The links the final flush added behind the chain handed over at Stop.
        const std::optional<SharedTask<>> flushed = self->m_committer.takeRemoteChain();
        if (!flushed)
            co_return;
        try {
            co_await flushed->result();
        } catch (...) {
            // A failed link committed nothing; the drain goes on with what the transcript holds.
        }
    }

    // ---- The finishing steps ----
    bool ownerAlive() const override { return !m_finisher.isNull(); }
    bool isCurrent() const override
    {
        return m_finisher && m_finisher->m_run.isCurrent(m_inputs.generation, m_inputs.meetingID, m_inputs.token);
    }
    void resetChunkDiarizationSkip() override { m_finisher->m_committer.resetPassDiarizationSkip(); }
    void showStatus(const QString& text) override { m_finisher->showFinishingText(text); }
    std::optional<QString> statusLine() const override { return m_finisher->m_run.processingStatusMessage(); }
    void setStatusLine(const std::optional<QString>& line) override { m_finisher->m_run.setProcessingStatusMessage(line); }
    QList<TranscriptSegment> segments() const override { return m_finisher->m_transcript.segments(); }
    bool transcriptLooksIncomplete() const override { return m_finisher->transcriptLooksIncomplete(); }
    bool speakerLabelsEnabled() const override { return AppSettings::speakerLabelsEnabled(); }
    void keepSpeakerNames() override { m_names = m_finisher->keepSpeakerNames(); }
    void clearForFullPass() override { m_finisher->m_host.clearTextOfSavedAudio(); }
    QCoro::Task<bool> runFullPass() override
    {
        const QPointer<MeetingFinisher> self = m_finisher;
        const DrainInputs inputs = m_inputs;
        if (!self)
            co_return false;
        co_return co_await self->transcribeSavedAudio(false, true, true, inputs.generation, inputs.meetingID,
                                                      inputs.persistence, inputs.token);
    }
    QCoro::Task<> runRelabel() override
    {
        const QPointer<MeetingFinisher> self = m_finisher;
        const DrainInputs inputs = m_inputs;
        const KeptSpeakerNames names = m_names;
        if (self)
            co_await self->relabelSpeakersFromSavedAudio(inputs.generation, inputs.meetingID, inputs.persistence,
                                                         inputs.token, names);
    }
    // The copy the drain took before its pass misses what was given while the pass ran: a name, the lines of the
    // text that stood told apart onto a voice of the pass's labelling. The text that stands has them, and is what
    // the choice puts back.
    void finalizeTranscript(bool checkCompleteness, const QList<TranscriptSegment>& liveSnapshot,
                            bool restoreLiveSnapshot, bool skipDensityComparison) override
    {
        m_finisher->finalizeTranscript(checkCompleteness, m_finisher->textPassStartedFrom(liveSnapshot),
                                       restoreLiveSnapshot, skipDensityComparison);
    }
    void completeProcessing() override
    {
        if (m_finisher)
            m_finisher->completeProcessing(m_inputs.generation, m_inputs.meetingID, m_inputs.statusAfter,
                                           m_inputs.activityToken);
    }
    void log(const QString& line) override { logLifecycle(line); }

private:
    QPointer<MeetingFinisher> m_finisher;
    DrainInputs m_inputs;
    std::shared_ptr<StoppedRecognizers> m_stopped;
    KeptSpeakerNames m_names;
};

void MeetingFinisher::startDrain(qint64 meOffset, qint64 themOffset, std::optional<Status> statusAfterProcessing,
                                 std::shared_ptr<StoppedRecognizers> processors)
{
    m_run.setInterimText(MeetingTexts::finishingTranscript);
    m_run.setProcessingStatusMessage(MeetingTexts::finishingTranscript);
    emit statusWanted(Status::processing());
    // The finishing activity owns the sleep inhibition: its end (or a later stop's) lets the inhibition go.
    QPointer<MeetingFinisher> self(this);
    const quint64 activity = beginFinishingActivity([self] {
        if (self)
            self->endProcessingActivity();
    });
    beginProcessingActivity();

    DrainInputs inputs;
    inputs.generation = m_run.generation();
    inputs.meetingID = m_run.id();
    inputs.meOffset = meOffset;
    inputs.themOffset = themOffset;
    inputs.persistence = m_run.files();
    inputs.statusAfter = std::move(statusAfterProcessing);
    inputs.activityToken = activity;
    m_processingDrainTask = SharedTask<>([self, inputs, processors](CancellationToken token) -> QCoro::Task<> {
        // A later turn, so the stop returns with the meeting processing; and the sleep inhibition answered, so
        // the span it covers is the span of the processing.
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await qCoro(turn).waitForTimeout();
        if (self && self->m_processingActivityRequest) {
            const SharedTask<> request = *self->m_processingActivityRequest;
            co_await request.result();
        }
        if (!self)
            co_return;
        DrainInputs bound = inputs;
        bound.token = token;
        co_await self->drainAfterStop(bound, processors);
    });
}

QCoro::Task<> MeetingFinisher::drainAfterStop(DrainInputs inputs, std::shared_ptr<StoppedRecognizers> recognizers)
{
    const auto work = std::make_shared<DrainWork>(QPointer<MeetingFinisher>(this), inputs, std::move(recognizers));
    const std::shared_ptr<StoppedRecognizers> stopped = work;
    const std::shared_ptr<DrainSteps> steps = work;
    const MeetingDrainRequest request{inputs.meOffset, inputs.themOffset};
    co_await MeetingDrain::run(request, stopped, steps);
}

void MeetingFinisher::cancelDrain()
{
    if (m_processingDrainTask)
        m_processingDrainTask->cancel();
}

double MeetingFinisher::finishBudgetSeconds(qint64 recordedSamples)
{
    const double seconds = double(std::max<qint64>(recordedSamples, 0)) / samplesPerSecond;
    return std::min(std::max(seconds * finishBudgetFactor + finishBudgetExtraSeconds, finishBudgetMinimumSeconds),
                    finishBudgetMaximumSeconds);
}

QCoro::Task<> MeetingFinisher::awaitProcessingWithinBudget()
{
    if (!m_processingDrainTask)
        co_return;
    qint64 samples = 0;
    if (m_run.files())
        samples = std::max(TranscriptPersistence::sampleCount(m_run.files()->micPCMPath()),
                           TranscriptPersistence::sampleCount(m_run.files()->themPCMPath()));
    const double budget = finishBudgetSeconds(samples);
    const SharedTask<> drain = *m_processingDrainTask;
    QPointer<MeetingFinisher> self(this);
    bool inTime = true;
    try {
        // Only the wait is given up when the budget runs out; the processing itself goes on, its later results
        // made stale below.
        // The work and the limit are named values and the task is awaited on its own
        // (the await rule, core/Async.h).
        const SharedTask<>::Work awaitDrain = [drain](CancellationToken) -> QCoro::Task<> {
            try {
                co_await drain.result();
            } catch (...) {
            }
        };
        const Clock::Duration limit = std::chrono::milliseconds(qint64(budget * 1000));
        QCoro::Task<> waiting = withTimeout<void>(awaitDrain, limit);
        co_await waiting;
    } catch (const TimeoutError&) {
        inTime = false;
    }
    if (!self)
        co_return;
    if (inTime) {
        m_processingDrainTask.reset();
        co_return;
    }
    logLifecycle(QStringLiteral("archive_drain_timeout budgetSeconds=%1").arg(qint64(budget)));
    m_run.advanceGeneration();
    // A pass left without its choice: the meeting pauses with the transcript that stood before it.
    putBackTextBeforePass();
    if (m_status.kind() == Status::Kind::processing) {
        emit statusWanted(Status::paused());
        m_run.setProcessingStatusMessage(MeetingTexts::timedOut);
        m_run.setInterimText(QString());
        endProcessingActivity();
        m_transcript.registerAndRelabelSpeakers();
        if (!m_transcript.segments().isEmpty())
            saveMeetingHistoryEntry(meetingSynced(), std::nullopt);
        SpeechEngines::prewarmAfterMeeting(m_run.language());
    }
    m_processingDrainTask.reset();
}

std::optional<SharedTask<>> MeetingFinisher::runningFinishingWork() const
{
    if (m_processingDrainTask && !m_processingDrainTask->isFinished())
        return m_processingDrainTask;
    if (m_recoveryTask && !m_recoveryTask->isFinished())
        return m_recoveryTask;
    if (m_manualRetranscription && !m_manualRetranscription->task.isFinished())
        return m_manualRetranscription->task;
    return std::nullopt;
}

QCoro::Task<> MeetingFinisher::finishingWorkEnded()
{
    QPointer<MeetingFinisher> self(this);
    while (self) {
        const std::optional<SharedTask<>> running = runningFinishingWork();
        if (!running)
            co_return;
        const SharedTask<> work = *running;
        try {
            co_await work.result();
        } catch (...) {
            // Its outcome is the transcript it leaves; whoever waits reads that.
        }
    }
}

}  // namespace vesk
