#include "meeting/TranscriptionSession.h"

#include "audio/MixedAudioCaptureService.h"
#include "core/DiagnosticsLogger.h"
#include "meeting/CapturedAudioRoute.h"
#include "meeting/MeetingTexts.h"
#include "speech/LoadCoordinator.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperModelService.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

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

}  // namespace

QCoro::Task<bool> TranscriptionSession::startCapture(bool freshMeeting)
{
    if (m_whisperModelService->state().kind() != WhisperModelService::State::ready) {
        setShowWhisperModelSetup(true);
        co_return false;
    }
    const qint64 generation = ++m_captureGeneration;
    if (m_themResultChain)
        m_themResultChain->cancel();
    m_themResultChain.reset();

    QPointer<TranscriptionSession> self(this);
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
        setInterimPartial(QString());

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
        setSystemAudioNotice(MeetingTexts::microphoneOnly
                             + m_mixedCapture->lastSystemStartError().value_or(MeetingTexts::systemAudioHint));
    m_currentSegmentStartedAt = QDateTime::currentDateTime();
    noteCaptureStretchStart(freshMeeting);

    // `recording` promises live recognisers: until they are attached the meeting shows that the model loads,
    // with the loading texts only when the model really has to be read.
    setStatus(Status::loadingModel());
    // The first checkpoint is written now, so that even a meeting that ends abruptly at once is found again.
    startCheckpointLoop();
    if (!SpeechEngines::flags().meetingModelLoaded) {
        setInterimPartial(MeetingTexts::loadingInterim);
        setProcessingStatusMessage(MeetingTexts::loadingStatus);
    }
    setCalendarSyncError(std::nullopt);
    log(QStringLiteral("whisper_load_start"));

    CancellationToken ticker;
    runModelLoadingTicker(self, generation, ticker);
    try {
        co_await SpeechEngines::prepareForMeetingCapture();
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
    const bool attached = co_await attachLiveProcessors(generation, systemEnabled);
    co_return attached;
}

void TranscriptionSession::installSampleRoutes()
{
    // From here every captured chunk reaches the meeting's files, although nothing is recognised yet.
    const auto file = [this](const QString& (TranscriptPersistence::*path)() const) -> std::optional<QString> {
        if (!m_persistence)
            return std::nullopt;
        return ((*m_persistence).*path)();
    };
    m_micRoute = std::make_shared<CapturedAudioRoute>(m_diagnosticsMicFrameCounter,
                                                      file(&TranscriptPersistence::micPCMPath));
    m_themRoute = std::make_shared<CapturedAudioRoute>(m_diagnosticsThemFrameCounter,
                                                       file(&TranscriptPersistence::themPCMPath));
    m_mixedCapture->setOnMicPCMChunk([route = m_micRoute](QByteArray chunk) { route->deliver(chunk); });
    m_mixedCapture->setOnSystemPCMChunk([route = m_themRoute](QByteArray chunk) { route->deliver(chunk); });
}

QCoro::Task<> TranscriptionSession::failCapture(QString description, std::optional<CancellationToken> ticker)
{
    log(QStringLiteral("whisper_load_failed ") + description);
    if (m_themResultChain)
        m_themResultChain->cancel();
    m_themResultChain.reset();
    m_mixedCapture->setOnMicPCMChunk({});
    m_mixedCapture->setOnSystemPCMChunk({});
    m_micRoute.reset();
    m_themRoute.reset();
    m_meProcessor.reset();
    m_themProcessor.reset();
    m_mePCMBaseSampleOffset = 0;
    m_themPCMBaseSampleOffset = 0;
    setStatus(Status::error(description));
    if (ticker)
        ticker->cancel();
    QPointer<TranscriptionSession> self(this);
    co_await m_mixedCapture->stop();
}

QCoro::Task<bool> TranscriptionSession::attachLiveProcessors(qint64 generation, bool systemEnabled)
{
    SpeechEngines::suspendBackgroundMeetingLoad();
    const SpeechEngines::Flags& flags = SpeechEngines::flags();
    const bool archiveSmall = flags.dictationModelLoaded || SpeechEngines::isDictationModelInstalled();
    QPointer<TranscriptionSession> self(this);
    if (systemEnabled && SpeechEngines::isDictationModelInstalled()) {
        try {
            co_await SpeechEngines::systemAudioLoadCoordinator().ensureLoaded(SpeechEngines::systemAudioEngine());
        } catch (...) {
            // The "Them" recogniser then takes another engine.
        }
        SpeechEngines::flags().systemAudioLoadAttempted = true;
        if (!self)
            co_return false;
    }
    const bool liveMeSmall = flags.dictationModelLoaded || SpeechEngines::isDictationModelInstalled();
    log(QStringLiteral("whisper_load_done archive=%1 liveMe=%2").arg(engineName(archiveSmall), engineName(liveMeSmall)));

    if (m_captureGeneration != generation) {
        log(QStringLiteral("live_attach_skipped_stale_generation"));
        co_return false;
    }
    if (!isRecording()) {
        co_await m_mixedCapture->stop();
        co_return false;
    }
    if (!m_micRoute || !m_themRoute)
        co_return false;

    // The recognisers start from the beginning of this stretch: the audio saved while the model loaded is handed
    // to them first, so only what earlier stretches recorded lies before their counts.
    m_mePCMBaseSampleOffset = m_micRoute->stretchStartSample();
    m_themPCMBaseSampleOffset = m_themRoute->stretchStartSample();
    log(QStringLiteral("live_attach engineMe=%1 engineThem=small.en-dedicated meOffset=%2 themOffset=%3")
            .arg(engineName(liveMeSmall))
            .arg(m_mePCMBaseSampleOffset)
            .arg(m_themPCMBaseSampleOffset));

    const qint64 workGeneration = m_transcriptWorkGeneration;
    const std::optional<QString> meetingID = m_meetingID;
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
                                 QString text, QVector<float> samples, QDateTime date) -> QCoro::Task<> {
            if (!self)
                co_return;
            std::optional<qint64> endSample;
            if (*source)
                endSample = base + (*source)->deliveringChunkEnd();
            if (isThem)
                co_await self->handleThemResult(text, samples, date, workGeneration, meetingID, endSample);
            else
                co_await self->handleMeResult(text, samples, date, workGeneration, meetingID, endSample);
        };
        auto processor = std::make_unique<WhisperStreamProcessor>(
            WhisperStreamProcessor::Configuration::forStream(label, *choice.engine, choice.preset), std::move(callbacks));
        *source = processor.get();
        return processor;
    };
    m_meProcessor = processorFor(ThemSpeakerRegistry::meLabel, WhisperStreamProcessor::liveEngineForMe(), false);
    m_themProcessor = processorFor(ThemSpeakerRegistry::themLabel, WhisperStreamProcessor::liveEngineForThem(), true);

    if (const QByteArray saved = m_micRoute->attach(m_meProcessor.get()); !saved.isEmpty())
        m_meProcessor->feed(saved);
    if (systemEnabled) {
        if (const QByteArray saved = m_themRoute->attach(m_themProcessor.get()); !saved.isEmpty())
            m_themProcessor->feed(saved);
    }
    setStatus(Status::recording());
    if (m_interimPartial.startsWith(QStringLiteral("Recording now")) || m_interimPartial.startsWith(QStringLiteral("Catching up"))
        || m_interimPartial.startsWith(QStringLiteral("Loading speech")))
        setInterimPartial(QString());
    if (processingStatusMessage()
        && (processingStatusMessage()->startsWith(QStringLiteral("Recording"))
            || processingStatusMessage()->startsWith(QStringLiteral("Catching up"))))
        setProcessingStatusMessage(std::nullopt);

    if (SpeakerDiarizationService::isSpeakerModelInstalled())
        [](QPointer<TranscriptionSession>) -> QCoro::Task<> { co_await SpeechEngines::preloadSpeakerModel(); }(self);
    restartLoopTask(m_backlogRefreshTask, &TranscriptionSession::runBacklogRefreshLoop);
    co_return true;
}

void TranscriptionSession::restartLoopTask(std::optional<CancellationToken>& field, Loop loop)
{
    if (field)
        field->cancel();
    field.reset();
    CancellationToken token;
    field = token;
    loop(QPointer<TranscriptionSession>(this), token);
}

QCoro::Task<> TranscriptionSession::runBacklogRefreshLoop(QPointer<TranscriptionSession> self, CancellationToken token)
{
    while (self && !token.isCancelled()) {
        const bool slept = co_await sleepFor(backlogInterval, token);
        if (!slept || !self)
            co_return;
        co_await self->refreshTranscriptionBacklog();
    }
}

QCoro::Task<> TranscriptionSession::runModelLoadingTicker(QPointer<TranscriptionSession> self, qint64 generation,
                                                          CancellationToken token)
{
    qint64 elapsed = 0;
    while (true) {
        co_await sleepFor(tickerInterval, token);
        elapsed += tickerStepSeconds;
        if (!self || self->m_captureGeneration != generation || !self->isRecording())
            co_return;
        if (self->m_interimPartial.startsWith(QStringLiteral("Recording now"))
            || (self->processingStatusMessage() && self->processingStatusMessage()->startsWith(QStringLiteral("Recording")))) {
            self->setInterimPartial(MeetingTexts::loadingInterimTick(elapsed));
            self->setProcessingStatusMessage(MeetingTexts::loadingStatusTick(elapsed));
        }
        if (token.isCancelled())
            co_return;
    }
}

}  // namespace vesk
