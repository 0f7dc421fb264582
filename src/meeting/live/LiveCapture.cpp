#include "meeting/live/LiveCapture.h"

#include "audio/MixedAudioCaptureService.h"
#include "core/DiagnosticsLogger.h"
#include "meeting/live/CapturedAudioRoute.h"
#include "meeting/live/ChunkCommitter.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/base/PublishedValue.h"
#include "meeting/live/StoppedLiveRecognizers.h"
#include "meeting/transcript/Transcript.h"
#include "speech/LoadCoordinator.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperModelService.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QCoroFuture>
#include <algorithm>
#include <array>
#include <chrono>

namespace vesk {

namespace {

constexpr auto tickerInterval = std::chrono::seconds(2);
constexpr qint64 tickerStepSeconds = 2;
constexpr auto backlogInterval = std::chrono::seconds(1);

void log(const QString& note)
{
    DiagnosticsLogger::shared().logLifecycle(note);
}

// The sentence of a failed capture start or model load.
QString describeFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
    return QStringLiteral("The recording could not start.");
}

QString engineName(bool small)
{
    return small ? QStringLiteral("small.en") : QStringLiteral("large");
}

// The engine a live stream was given, as the attach line names it.
QString engineName(const WhisperTranscriptionEngine* engine)
{
    if (engine == &SpeechEngines::systemAudioEngine())
        return QStringLiteral("small.en-dedicated");
    return engineName(engine == &SpeechEngines::dictationEngine());
}

constexpr float levelDecay = 0.86f;
constexpr double samplesPerSecond = WhisperStreamProcessor::sampleRate;

float decayedPeak(float reading, float previous)
{
    return std::max(std::clamp(reading, 0.0f, 1.0f), previous * levelDecay);
}

}  // namespace

LiveCapture::LiveCapture(const SessionStatus& status, MeetingRun& run, Transcript& transcript, ChunkCommitter& committer,
                         const TaskDraft& filing, MixedAudioCaptureService& capture,
                         WhisperModelService& models, ThemSpeakerRegistry& meSpeakers,
                         ThemSpeakerRegistry& themSpeakers,
                         std::shared_ptr<DiagnosticsCaptureFrameCounter> micFrames,
                         std::shared_ptr<DiagnosticsCaptureFrameCounter> themFrames, QObject* parent)
    : QObject(parent),
      m_status(status),
      m_run(run),
      m_transcript(&transcript),
      m_committer(committer),
      m_filing(filing),
      m_mixedCapture(&capture),
      m_whisperModelService(&models),
      m_meSpeakerRegistry(&meSpeakers),
      m_themSpeakerRegistry(&themSpeakers),
      m_diagnosticsMicFrameCounter(std::move(micFrames)),
      m_diagnosticsThemFrameCounter(std::move(themFrames))
{
}

LiveCapture::~LiveCapture() = default;

void LiveCapture::setSystemAudioActive(bool value)
{
    m_committer.setRemoteAudioHeard(value);
    assignPublished(*this, m_systemAudioActive, value, &LiveCapture::systemAudioActiveChanged);
}

void LiveCapture::setMicAudioLevel(float value)
{
    assignPublished(*this, m_micAudioLevel, value, &LiveCapture::micAudioLevelChanged);
}

void LiveCapture::setSystemAudioLevel(float value)
{
    assignPublished(*this, m_systemAudioLevel, value, &LiveCapture::systemAudioLevelChanged);
}

void LiveCapture::setTranscriptionBacklogSeconds(double value)
{
    m_committer.setLiveBacklogSeconds(value);
    assignPublished(*this, m_transcriptionBacklogSeconds, value, &LiveCapture::transcriptionBacklogSecondsChanged);
}

// ---- Capture start and attachment ----

QCoro::Task<bool> LiveCapture::startCapture(bool freshMeeting)
{
    if (m_whisperModelService->state().kind() != WhisperModelService::State::ready) {
        emit modelSetupNeeded();
        co_return false;
    }
    const qint64 generation = ++m_captureGeneration;
    m_committer.cancelRemoteChain();

    QPointer<LiveCapture> self(this);
    // One capture operation at a time: a stop of the previous stretch may still be under way.
    co_await captureIdle();
    if (!self)
        co_return false;
    co_await m_mixedCapture->stop();
    if (!self)
        co_return false;
    m_meProcessor.reset();
    m_themProcessor.reset();
    m_mePCMBaseSampleOffset = 0;
    m_themPCMBaseSampleOffset = 0;
    detachCapture();
    if (freshMeeting)
        m_run.setInterimText(QString());

    installSampleRoutes();
    bool systemEnabled = false;
    std::optional<QString> failure;
    try {
        systemEnabled = co_await m_mixedCapture->start();
    } catch (...) {
        failure = describeFailure(std::current_exception());
    }
    if (!self)
        co_return false;
    if (failure) {
        co_await failCapture(*failure, std::nullopt);
        co_return false;
    }
    m_mixedCapture->setOnMicLevel([self](float level) {
        QMetaObject::invokeMethod(self, [self, level] { if (self) self->handleMicLevel(level); }, Qt::QueuedConnection);
    });
    m_mixedCapture->setOnSystemLevel([self](float level) {
        QMetaObject::invokeMethod(self, [self, level] { if (self) self->handleSystemLevel(level); }, Qt::QueuedConnection);
    });
    setSystemAudioActive(systemEnabled);
    if (!systemEnabled)
        m_run.setSystemAudioNotice(MeetingTexts::microphoneOnly
                             + m_mixedCapture->lastSystemStartError().value_or(MeetingTexts::systemAudioHint));
    const bool filesEmpty = !m_micRoute || !m_themRoute
                            || (m_micRoute->stretchStartSample() == 0 && m_themRoute->stretchStartSample() == 0);
    noteCaptureStretchStart(freshMeeting, filesEmpty);

    // `recording` promises live recognisers: until they are attached the meeting shows that the model loads,
    // with the loading texts only when the model really has to be read.
    emit statusWanted(Status::loadingModel());
    // The first checkpoint is written now, so that even a meeting that ends abruptly at once is found again.
    startCheckpointLoop();
    if (!SpeechEngines::flags().meetingModelLoaded) {
        m_run.setInterimText(MeetingTexts::loadingInterim);
        m_run.setProcessingStatusMessage(MeetingTexts::loadingStatus);
    }
    emit captureStarting();
    log(QStringLiteral("whisper_load_start"));

    CancellationToken ticker;
    runModelLoadingTicker(self, generation, ticker);
    MeetingModel model = MeetingModel::smallEnglish;
    try {
        model = co_await SpeechEngines::prepareForMeetingCapture(m_run.language());
    } catch (...) {
        failure = describeFailure(std::current_exception());
    }
    ticker.cancel();
    if (!self)
        co_return false;
    if (failure) {
        co_await failCapture(*failure, ticker);
        co_return false;
    }
    m_run.noteModel(model);
    m_run.noteRecognitionOn(model);
    const bool attached = co_await attachLiveProcessors(generation, systemEnabled, model);
    co_return attached;
}

void LiveCapture::installSampleRoutes()
{
    // From here every captured chunk reaches the meeting's files, although nothing is recognised yet.
    const auto file = [this](const QString& (TranscriptPersistence::*path)() const) -> std::optional<QString> {
        if (!m_run.files())
            return std::nullopt;
        return ((*m_run.files()).*path)();
    };
    // Each stretch's hand-offs are measured against its own clock: the pause before it lost nothing.
    m_diagnosticsMicFrameCounter->reset();
    m_diagnosticsThemFrameCounter->reset();
    m_micRoute = std::make_shared<CapturedAudioRoute>(m_diagnosticsMicFrameCounter,
                                                      file(&TranscriptPersistence::micPCMPath));
    m_themRoute = std::make_shared<CapturedAudioRoute>(m_diagnosticsThemFrameCounter,
                                                       file(&TranscriptPersistence::themPCMPath));
    m_mixedCapture->setOnMicPCMChunk([route = m_micRoute](QByteArray chunk) { route->deliver(chunk); });
    m_mixedCapture->setOnSystemPCMChunk([route = m_themRoute](QByteArray chunk) { route->deliver(chunk); });
}

QCoro::Task<> LiveCapture::failCapture(QString description, std::optional<CancellationToken> ticker)
{
    log(QStringLiteral("whisper_load_failed ") + description);
    m_committer.cancelRemoteChain();
    m_mixedCapture->setOnMicPCMChunk({});
    m_mixedCapture->setOnSystemPCMChunk({});
    m_micRoute.reset();
    m_themRoute.reset();
    m_meProcessor.reset();
    m_themProcessor.reset();
    m_mePCMBaseSampleOffset = 0;
    m_themPCMBaseSampleOffset = 0;
    emit statusWanted(Status::error(description));
    if (ticker)
        ticker->cancel();
    QPointer<LiveCapture> self(this);
    co_await m_mixedCapture->stop();
}

QCoro::Task<bool> LiveCapture::attachLiveProcessors(qint64 generation, bool systemEnabled, MeetingModel model)
{
    SpeechEngines::suspendBackgroundMeetingLoad();
    const SpeechEngines::Flags& flags = SpeechEngines::flags();
    // An English meeting takes the small engines wherever they are installed or loaded, as it always has; a meeting
    // in another language runs on the model its load answered.
    const MeetingModel liveModel = m_run.language().isEnglish() ? MeetingModel::smallEnglish : model;
    const bool smallServes = liveModel == MeetingModel::smallEnglish;
    const bool archiveSmall = smallServes && (flags.dictationModelLoaded || SpeechEngines::isDictationModelInstalled());
    QPointer<LiveCapture> self(this);
    if (systemEnabled && smallServes && SpeechEngines::isDictationModelInstalled()) {
        try {
            co_await SpeechEngines::systemAudioLoadCoordinator().ensureLoaded(SpeechEngines::systemAudioEngine());
        } catch (...) {
            // The "Them" recogniser then takes another engine.
        }
        SpeechEngines::flags().systemAudioLoadAttempted = true;
        if (!self)
            co_return false;
    }
    const WhisperStreamProcessor::LiveEngineChoice me = WhisperStreamProcessor::liveEngineForMe(liveModel);
    const WhisperStreamProcessor::LiveEngineChoice them = WhisperStreamProcessor::liveEngineForThem(liveModel);
    log(QStringLiteral("whisper_load_done archive=%1 liveMe=%2").arg(engineName(archiveSmall), engineName(me.engine)));

    if (m_captureGeneration != generation) {
        log(QStringLiteral("live_attach_skipped_stale_generation"));
        co_return false;
    }
    if (!m_status.isCapturing()) {
        co_await m_mixedCapture->stop();
        co_return false;
    }
    if (!m_micRoute || !m_themRoute)
        co_return false;

    // The recognisers start from the beginning of this stretch: the audio saved while the model loaded is handed
    // to them first, so only what earlier stretches recorded lies before their counts.
    m_mePCMBaseSampleOffset = m_micRoute->stretchStartSample();
    m_themPCMBaseSampleOffset = m_themRoute->stretchStartSample();
    log(QStringLiteral("live_attach engineMe=%1 engineThem=%2 meOffset=%3 themOffset=%4")
            .arg(engineName(me.engine), engineName(them.engine))
            .arg(m_mePCMBaseSampleOffset)
            .arg(m_themPCMBaseSampleOffset));

    const qint64 workGeneration = m_run.generation();
    const std::optional<QString> meetingID = m_run.id();
    const MeetingLanguage meetingLanguage = m_run.language();
    const auto processorFor = [&](const QString& label, const WhisperStreamProcessor::LiveEngineChoice& choice,
                                  bool isThem) {
        // The processor's stream begins where this stretch begins in the file; the cell is filled once it exists.
        const qint64 base = isThem ? m_themPCMBaseSampleOffset : m_mePCMBaseSampleOffset;
        const auto source = std::make_shared<QPointer<WhisperStreamProcessor>>();
        WhisperStreamProcessor::Callbacks callbacks;
        callbacks.onTranscriptionStarted = [self, isThem]() -> QCoro::Task<> {
            if (self)
                isThem ? self->handleThemTranscriptionStarted() : self->handleMeTranscriptionStarted();
            co_return;
        };
        callbacks.onTranscriptionFinished = [self]() -> QCoro::Task<> {
            if (self)
                co_await self->handleTranscriptionFinished();
        };
        callbacks.onResult = [self, isThem, workGeneration, meetingID, base, source](
                                 QString text, QVector<float> samples, QDateTime date,
                                 QString language) -> QCoro::Task<> {
            if (!self)
                co_return;
            std::optional<qint64> endSample;
            if (*source) {
                endSample = base + (*source)->deliveringChunkEnd();
                // Dated where its speech begins in the saved files, as the full pass dates its windows: the speaker
                // labelling after the meeting places each segment on the files' timeline by its date, and the time
                // the chunk was cut lies a whole chunk and the queue's delay later.
                if (const std::optional<QDateTime> filesBegan = self->savedFilesBegan())
                    date = filesBegan->addMSecs((*endSample - samples.size()) * 1000 / WhisperStreamProcessor::sampleRate);
            }
            if (isThem)
                co_await self->handleThemResult(text, samples, date, workGeneration, meetingID, endSample, language);
            else
                co_await self->handleMeResult(text, samples, date, workGeneration, meetingID, endSample, language);
        };
        auto processor = std::make_unique<WhisperStreamProcessor>(
            WhisperStreamProcessor::Configuration::forStream(label, *choice.engine, choice.preset, meetingLanguage),
            std::move(callbacks));
        *source = processor.get();
        return processor;
    };
    m_meProcessor = processorFor(ThemSpeakerRegistry::meLabel, me, false);
    m_themProcessor = processorFor(ThemSpeakerRegistry::themLabel, them, true);

    if (const QByteArray saved = m_micRoute->attach(m_meProcessor.get()); !saved.isEmpty())
        m_meProcessor->feed(saved);
    if (systemEnabled) {
        if (const QByteArray saved = m_themRoute->attach(m_themProcessor.get()); !saved.isEmpty())
            m_themProcessor->feed(saved);
    }
    emit statusWanted(Status::recording());
    const QString& interim = m_run.interimText();
    if (interim.startsWith(QStringLiteral("Recording now")) || interim.startsWith(QStringLiteral("Catching up"))
        || interim.startsWith(QStringLiteral("Loading speech")))
        m_run.setInterimText(QString());
    const std::optional<QString>& statusMessage = m_run.processingStatusMessage();
    if (statusMessage
        && (statusMessage->startsWith(QStringLiteral("Recording"))
            || statusMessage->startsWith(QStringLiteral("Catching up"))))
        m_run.setProcessingStatusMessage(std::nullopt);

    if (SpeakerDiarizationService::isSpeakerModelInstalled())
        [](QPointer<LiveCapture>) -> QCoro::Task<> { co_await SpeechEngines::preloadSpeakerModel(); }(self);
    restartLoopTask(m_backlogRefreshTask, &LiveCapture::runBacklogRefreshLoop);
    co_return true;
}

void LiveCapture::restartLoopTask(std::optional<CancellationToken>& field, Loop loop)
{
    if (field)
        field->cancel();
    field.reset();
    CancellationToken token;
    field = token;
    loop(QPointer<LiveCapture>(this), token);
}

QCoro::Task<> LiveCapture::runBacklogRefreshLoop(QPointer<LiveCapture> self, CancellationToken token)
{
    while (self && !token.isCancelled()) {
        const bool slept = co_await sleepFor(backlogInterval, token);
        if (!slept || !self)
            co_return;
        co_await self->refreshTranscriptionBacklog();
    }
}

QCoro::Task<> LiveCapture::runModelLoadingTicker(QPointer<LiveCapture> self, qint64 generation,
                                                 CancellationToken token)
{
    qint64 elapsed = 0;
    while (true) {
        co_await sleepFor(tickerInterval, token);
        elapsed += tickerStepSeconds;
        if (!self || self->m_captureGeneration != generation || !self->m_status.isCapturing())
            co_return;
        const MeetingRun& run = self->m_run;
        if (run.interimText().startsWith(QStringLiteral("Recording now"))
            || (run.processingStatusMessage() && run.processingStatusMessage()->startsWith(QStringLiteral("Recording")))) {
            self->m_run.setInterimText(MeetingTexts::loadingInterimTick(elapsed));
            self->m_run.setProcessingStatusMessage(MeetingTexts::loadingStatusTick(elapsed));
        }
        if (token.isCancelled())
            co_return;
    }
}

LiveCapture::Stopped LiveCapture::stopCapture()
{
    if (m_backlogRefreshTask)
        m_backlogRefreshTask->cancel();
    m_backlogRefreshTask.reset();
    ++m_captureGeneration;
    m_mixedCapture->setOnMicPCMChunk({});
    m_mixedCapture->setOnSystemPCMChunk({});
    for (const auto& route : {m_micRoute, m_themRoute})
        if (route)
            route->detach();
    const UnattachedSamples unattached{m_micRoute ? m_micRoute->unattachedSamples() : 0,
                                       m_themRoute ? m_themRoute->unattachedSamples() : 0};
    // Once the capture has stopped no chunk is on its way: what the stretch appended since the last periodic sync
    // goes to the disk, so a pause or a Stop leaves the whole stretch there.
    queueCaptureOperation([routes = std::array{m_micRoute, m_themRoute},
                           queue = m_audioSyncQueue](MixedAudioCaptureService& capture) -> QCoro::Task<> {
        co_await capture.stop();
        QFuture<void> synced = queue->run([routes] {
            for (const std::shared_ptr<CapturedAudioRoute>& route : routes)
                if (route)
                    route->syncRest();
        });
        co_await synced;
    });
    m_micRoute.reset();
    m_themRoute.reset();

    // Until the drain has flushed the recognisers, the transcript reaches where they are now.
    const SavedAudioPositions reached = transcribedPositions();
    std::shared_ptr<WhisperStreamProcessor> me(std::move(m_meProcessor));
    std::shared_ptr<WhisperStreamProcessor> them(std::move(m_themProcessor));
    // The system-audio results queued before the stop still belong to the transcript: the drain waits for them.
    // The chain stays here, so the results of the final flush join it behind them.
    std::optional<SharedTask<>> themChain = m_committer.remoteChain();
    const qint64 meOffset = m_mePCMBaseSampleOffset;
    const qint64 themOffset = m_themPCMBaseSampleOffset;
    m_mePCMBaseSampleOffset = 0;
    m_themPCMBaseSampleOffset = 0;

    setSystemAudioActive(false);
    detachCapture();
    const SavedAudioPositions baseOffsets{meOffset, themOffset};
    return Stopped{std::make_shared<StoppedLiveRecognizers>(me, them, std::move(themChain), unattached, baseOffsets),
                   baseOffsets, reached};
}

void LiveCapture::queueCaptureOperation(std::function<QCoro::Task<>(MixedAudioCaptureService&)> operation)
{
    m_captureOperation = SharedTask<>(
        [previous = m_captureOperation, capture = QPointer<MixedAudioCaptureService>(m_mixedCapture),
         operation](CancellationToken) -> QCoro::Task<> {
            if (previous) {
                const SharedTask<> before = *previous;
                try {
                    co_await before.result();
                } catch (...) {
                }
            }
            if (!capture)
                co_return;
            try {
                co_await operation(*capture);
            } catch (...) {
                // A failed stop leaves nothing to undo; a failed remount is followed by the watchdog's warning.
            }
        });
}

QCoro::Task<> LiveCapture::captureIdle()
{
    while (m_captureOperation && !m_captureOperation->isFinished()) {
        const SharedTask<> operation = *m_captureOperation;
        try {
            co_await operation.result();
        } catch (...) {
        }
    }
}

void LiveCapture::detachCapture()
{
    setMicAudioLevel(0);
    setSystemAudioLevel(0);
    m_micWatchdog.reset();
    m_mixedCapture->setOnMicLevel({});
    m_mixedCapture->setOnSystemLevel({});
}

// ---- Levels and the silent-microphone watchdog ----

void LiveCapture::handleMicLevel(float level)
{
    if (!m_status.isCapturing())
        return;
    setMicAudioLevel(decayedPeak(level, m_micAudioLevel));
    applyWatchdogAction(m_micWatchdog.observe(level, m_systemAudioActive, m_systemAudioLevel));
}

void LiveCapture::handleSystemLevel(float level)
{
    if (!m_status.isCapturing() || !m_systemAudioActive)
        return;
    setSystemAudioLevel(decayedPeak(level, m_systemAudioLevel));
}

void LiveCapture::applyWatchdogAction(MicSilenceWatchdog::Action action)
{
    switch (action) {
    case MicSilenceWatchdog::Action::none:
        return;
    case MicSilenceWatchdog::Action::remount:
        if (m_mixedCapture->systemEnabled())
            queueCaptureOperation([](MixedAudioCaptureService& capture) { return capture.restartMicrophone(); });
        DiagnosticsLogger::shared().logLifecycle(QStringLiteral("mic_remount_after_silent_with_system_audio"));
        return;
    case MicSilenceWatchdog::Action::warn:
        if (const auto notice = MicSilenceWatchdog::noticeWithWarning(m_run.systemAudioNotice()))
            m_run.setSystemAudioNotice(notice);
        return;
    }
}

// ---- Recogniser progress and backlog ----

void LiveCapture::handleMeTranscriptionStarted()
{
    m_run.setInterimText(MeetingTexts::transcribing);
}

void LiveCapture::handleThemTranscriptionStarted()
{
    if (m_status.isCapturing() && m_run.interimText().isEmpty())
        m_run.setInterimText(MeetingTexts::transcribing);
}

QCoro::Task<> LiveCapture::handleTranscriptionFinished()
{
    if (m_run.interimText() == MeetingTexts::transcribing)
        m_run.setInterimText(m_status.kind() == Status::Kind::processing
                                     ? MeetingTexts::finishingTranscription
                                     : QString());
    co_await refreshTranscriptionBacklog();
}

QCoro::Task<> LiveCapture::refreshTranscriptionBacklog()
{
    qint64 total = 0;
    for (const WhisperStreamProcessor* processor : {m_meProcessor.get(), m_themProcessor.get()})
        if (processor)
            total += processor->backlogSamples();
    setTranscriptionBacklogSeconds(double(total) / samplesPerSecond);
    co_return;
}

// ---- Recognised results ----

std::optional<QDateTime> LiveCapture::savedFilesBegan() const
{
    if (const std::optional<QDateTime>& began = m_transcript->savedAudioStartedAt())
        return began;
    return m_run.recordedAt();
}

bool LiveCapture::acceptLiveResult(const QString& text, qsizetype sampleCount, const QDateTime& date,
                                   qint64 generation, const std::optional<QString>& meetingID)
{
    // Results of a stopped meeting, an abandoned attempt or an earlier meeting are dropped without a trace; the
    // final flush at Stop still speaks for the meeting being stopped.
    if (!(m_status.isCapturing() || m_committer.isFinalFlushUnderWay()) || !m_run.isCurrent(generation, meetingID))
        return false;
    const std::optional<QDateTime>& recordedAt = m_run.recordedAt();
    const double start = recordedAt ? double(recordedAt->msecsTo(date)) / 1000.0 : 0.0;
    DiagnosticsLogger::shared().logTranscript(text, start, start + double(sampleCount) / samplesPerSecond);
    return true;
}

QCoro::Task<> LiveCapture::handleMeResult(QString text, QVector<float> samples, QDateTime date,
                                          qint64 generation, std::optional<QString> meetingID,
                                          std::optional<qint64> endSample, QString language)
{
    if (!acceptLiveResult(text, samples.size(), date, generation, meetingID))
        co_return;
    m_run.recognisedLanguage().note(language);
    m_run.setInterimText(QString());
    m_committer.commit(text, ThemSpeakerRegistry::meLabel, date, std::nullopt, SessionSpeakerIDs::first, endSample);
    co_await refreshTranscriptionBacklog();
}

QCoro::Task<> LiveCapture::handleThemResult(QString text, QVector<float> samples, QDateTime date,
                                            qint64 generation, std::optional<QString> meetingID,
                                            std::optional<qint64> endSample, QString language)
{
    if (!acceptLiveResult(text, samples.size(), date, generation, meetingID))
        co_return;
    m_run.recognisedLanguage().note(language);
    if (m_run.interimText() == MeetingTexts::transcribing)
        m_run.setInterimText(QString());
    // Remote chunks are labelled and committed one after another, in arrival order; until one is committed, a
    // checkpoint does not count its audio as transcribed.
    m_committer.queueRemoteChunk(std::move(text), std::move(samples), std::move(date), endSample,
                                 transcribedPositions().them);
    co_return;
}

void LiveCapture::abandonRemoteResults()
{
    m_committer.abandonRemoteResults();
}

}  // namespace vesk
