#include "meeting/LiveCapture.h"

#include "audio/MixedAudioCaptureService.h"
#include "config/AppSettings.h"
#include "core/DiagnosticsLogger.h"
#include "meeting/CapturedAudioRoute.h"
#include "meeting/MeetingRun.h"
#include "meeting/MeetingTexts.h"
#include "meeting/PublishedValue.h"
#include "meeting/StoppedLiveRecognizers.h"
#include "meeting/Transcript.h"
#include "speech/LoadCoordinator.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperModelService.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "speech/speakers/SpeakerFeatures.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "speech/speakers/ThemTranscriptMerger.h"

#include <QScopeGuard>
#include <algorithm>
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

constexpr float levelDecay = 0.86f;
constexpr double samplesPerSecond = WhisperStreamProcessor::sampleRate;
constexpr double backlogSkipSeconds = 20.0;
constexpr double liveTimeoutFactor = 2.0, liveTimeoutMinimum = 4.0, liveTimeoutMaximum = 12.0;
constexpr double batchTimeoutFactor = 2.5, batchTimeoutMinimum = 8.0, batchTimeoutMaximum = 25.0;

float decayedPeak(float reading, float previous)
{
    return std::max(std::clamp(reading, 0.0f, 1.0f), previous * levelDecay);
}

QString streamName(bool isThem)
{
    return isThem ? QStringLiteral("them") : QStringLiteral("me");
}

}  // namespace

LiveCapture::LiveCapture(LiveCaptureHost& host, MeetingRun& run, Transcript& transcript, MixedAudioCaptureService& capture,
                         WhisperModelService& models, ThemSpeakerRegistry& meSpeakers,
                         ThemSpeakerRegistry& themSpeakers,
                         std::shared_ptr<DiagnosticsCaptureFrameCounter> micFrames,
                         std::shared_ptr<DiagnosticsCaptureFrameCounter> themFrames, QObject* parent)
    : QObject(parent),
      m_host(host),
      m_run(run),
      m_transcript(&transcript),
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
    assignPublished(*this, m_transcriptionBacklogSeconds, value, &LiveCapture::transcriptionBacklogSecondsChanged);
}

// ---- Capture start and attachment ----

QCoro::Task<bool> LiveCapture::startCapture(bool freshMeeting)
{
    if (m_whisperModelService->state().kind() != WhisperModelService::State::ready) {
        m_host.showWhisperModelSetup();
        co_return false;
    }
    const qint64 generation = ++m_captureGeneration;
    if (m_themResultChain)
        m_themResultChain->cancel();
    m_themResultChain.reset();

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
    m_host.setStatus(Status::loadingModel());
    // The first checkpoint is written now, so that even a meeting that ends abruptly at once is found again.
    startCheckpointLoop();
    if (!SpeechEngines::flags().meetingModelLoaded) {
        m_run.setInterimText(MeetingTexts::loadingInterim);
        m_host.setProcessingStatusMessage(MeetingTexts::loadingStatus);
    }
    m_host.clearCalendarSyncError();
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

void LiveCapture::installSampleRoutes()
{
    // From here every captured chunk reaches the meeting's files, although nothing is recognised yet.
    const auto file = [this](const QString& (TranscriptPersistence::*path)() const) -> std::optional<QString> {
        if (!m_run.files())
            return std::nullopt;
        return ((*m_run.files()).*path)();
    };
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
    m_host.setStatus(Status::error(description));
    if (ticker)
        ticker->cancel();
    QPointer<LiveCapture> self(this);
    co_await m_mixedCapture->stop();
}

QCoro::Task<bool> LiveCapture::attachLiveProcessors(qint64 generation, bool systemEnabled)
{
    SpeechEngines::suspendBackgroundMeetingLoad();
    const SpeechEngines::Flags& flags = SpeechEngines::flags();
    const bool archiveSmall = flags.dictationModelLoaded || SpeechEngines::isDictationModelInstalled();
    QPointer<LiveCapture> self(this);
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
    if (!m_host.isRecording()) {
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

    const qint64 workGeneration = m_run.generation();
    const std::optional<QString> meetingID = m_run.id();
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
            if (*source) {
                endSample = base + (*source)->deliveringChunkEnd();
                // Dated where its speech begins in the saved files, as the full pass dates its windows: the speaker
                // labelling after the meeting places each segment on the files' timeline by its date, and the time
                // the chunk was cut lies a whole chunk and the queue's delay later.
                if (const std::optional<QDateTime> filesBegan = self->savedFilesBegan())
                    date = filesBegan->addMSecs((*endSample - samples.size()) * 1000 / WhisperStreamProcessor::sampleRate);
            }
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
    m_host.setStatus(Status::recording());
    const QString& interim = m_run.interimText();
    if (interim.startsWith(QStringLiteral("Recording now")) || interim.startsWith(QStringLiteral("Catching up"))
        || interim.startsWith(QStringLiteral("Loading speech")))
        m_run.setInterimText(QString());
    const std::optional<QString>& statusMessage = m_host.processingStatusMessage();
    if (statusMessage
        && (statusMessage->startsWith(QStringLiteral("Recording"))
            || statusMessage->startsWith(QStringLiteral("Catching up"))))
        m_host.setProcessingStatusMessage(std::nullopt);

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
        if (!self || self->m_captureGeneration != generation || !self->m_host.isRecording())
            co_return;
        const LiveCaptureHost& host = self->m_host;
        if (self->m_run.interimText().startsWith(QStringLiteral("Recording now"))
            || (host.processingStatusMessage()
                && host.processingStatusMessage()->startsWith(QStringLiteral("Recording")))) {
            self->m_run.setInterimText(MeetingTexts::loadingInterimTick(elapsed));
            self->m_host.setProcessingStatusMessage(MeetingTexts::loadingStatusTick(elapsed));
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
    m_micRoute.reset();
    m_themRoute.reset();
    queueCaptureOperation([](MixedAudioCaptureService& capture) { return capture.stop(); });

    // Until the drain has flushed the recognisers, the transcript reaches where they are now.
    const SavedAudioPositions reached = transcribedPositions();
    std::shared_ptr<WhisperStreamProcessor> me(std::move(m_meProcessor));
    std::shared_ptr<WhisperStreamProcessor> them(std::move(m_themProcessor));
    // The system-audio results queued before the stop still belong to the transcript: the drain waits for them.
    // The chain stays here, so the results of the final flush join it behind them.
    std::optional<SharedTask<>> themChain = m_themResultChain;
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
    if (!m_host.isRecording())
        return;
    setMicAudioLevel(decayedPeak(level, m_micAudioLevel));
    applyWatchdogAction(m_micWatchdog.observe(level, m_systemAudioActive, m_systemAudioLevel));
}

void LiveCapture::handleSystemLevel(float level)
{
    if (!m_host.isRecording() || !m_systemAudioActive)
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
    if (m_host.isRecording() && m_run.interimText().isEmpty())
        m_run.setInterimText(MeetingTexts::transcribing);
}

QCoro::Task<> LiveCapture::handleTranscriptionFinished()
{
    if (m_run.interimText() == MeetingTexts::transcribing)
        m_run.setInterimText(m_host.status().kind() == Status::Kind::processing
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
    if (!(m_host.isRecording() || m_finalFlushUnderWay) || !m_run.isCurrent(generation, meetingID))
        return false;
    const std::optional<QDateTime>& recordedAt = m_run.recordedAt();
    const double start = recordedAt ? double(recordedAt->msecsTo(date)) / 1000.0 : 0.0;
    DiagnosticsLogger::shared().logTranscript(text, start, start + double(sampleCount) / samplesPerSecond);
    return true;
}

QCoro::Task<> LiveCapture::handleMeResult(QString text, QVector<float> samples, QDateTime date,
                                          qint64 generation, std::optional<QString> meetingID,
                                          std::optional<qint64> endSample)
{
    if (!acceptLiveResult(text, samples.size(), date, generation, meetingID))
        co_return;
    m_run.setInterimText(QString());
    commitTranscriptionResult(text, ThemSpeakerRegistry::meLabel, date, std::nullopt, SessionSpeakerIDs::first,
                              endSample);
    co_await refreshTranscriptionBacklog();
}

QCoro::Task<> LiveCapture::handleThemResult(QString text, QVector<float> samples, QDateTime date,
                                            qint64 generation, std::optional<QString> meetingID,
                                            std::optional<qint64> endSample)
{
    if (!acceptLiveResult(text, samples.size(), date, generation, meetingID))
        co_return;
    if (m_run.interimText() == MeetingTexts::transcribing)
        m_run.setInterimText(QString());
    // Until the result is committed, a checkpoint does not count its audio as transcribed.
    const quint64 ticket = ++m_lastThemCommitTicket;
    m_themCommitsUnderWay.insert(ticket, transcribedPositions().them);
    // Remote chunks are labelled and committed one after another, in arrival order.
    std::optional<SharedTask<>> previous = m_themResultChain;
    m_themResultChain = SharedTask<>(
        [self = QPointer<LiveCapture>(this), previous, generation = m_run.generation(),
         meetingID = m_run.id(), text, samples, date, endSample,
         ticket](CancellationToken token) -> QCoro::Task<> {
            const auto landed = qScopeGuard([self, ticket] {
                if (self)
                    self->m_themCommitsUnderWay.remove(ticket);
            });
            if (previous) {
                try {
                    co_await previous->result();
                } catch (...) {
                }
            }
            if (!self || !self->m_run.isCurrent(generation, meetingID, token))
                co_return;
            co_await self->commitDiarizedChunk(text, samples, date, true, true, !AppSettings::speakerLabelsEnabled(),
                                               endSample);
        });
    co_return;
}

void LiveCapture::commitTranscriptionResult(const QString& text, const QString& speakerLabel, const QDateTime& date,
                                            std::optional<qint64> themSpeakerIndex,
                                            std::optional<qint64> meSpeakerIndex, std::optional<qint64> endSample)
{
    m_transcript->commit(text, speakerLabel, date, themSpeakerIndex, meSpeakerIndex, endSample, m_systemAudioActive);
}

void LiveCapture::abandonRemoteResults()
{
    if (m_themResultChain)
        m_themResultChain->cancel();
    m_themResultChain.reset();
    m_themCommitsUnderWay.clear();
}

// ---- Speaker labels of remote speech ----

double LiveCapture::diarizationTimeoutSeconds(double chunkSeconds, bool live)
{
    return live ? std::min(std::max(liveTimeoutFactor * chunkSeconds, liveTimeoutMinimum), liveTimeoutMaximum)
                : std::min(std::max(batchTimeoutFactor * chunkSeconds, batchTimeoutMinimum), batchTimeoutMaximum);
}

QCoro::Task<> LiveCapture::commitDiarizedChunk(QString text, QVector<float> samples, QDateTime date,
                                               bool isThem, bool live, bool skipDiarization,
                                               std::optional<qint64> endSample)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    ThemSpeakerRegistry& registry = isThem ? *m_themSpeakerRegistry : *m_meSpeakerRegistry;
    const auto labelFor = [this, isThem, &registry](qint64 id) {
        return registry.label(id, isThem ? m_meSpeakerRegistry->numberedSpeakerCount() : 0);
    };
    const auto commitPiece = [&](const QString& piece, qint64 id, const QDateTime& at) {
        commitTranscriptionResult(piece, labelFor(id), at, isThem ? std::optional<qint64>(id) : std::nullopt,
                                  isThem ? std::nullopt : std::optional<qint64>(id), endSample);
    };
    const auto commitWhole = [&] { commitPiece(trimmed, registry.fallbackSpeakerID(), date); };

    std::optional<QString> skipReason;
    if (skipDiarization)
        skipReason = QStringLiteral("explicit");
    else if (m_host.skipsDiarizationForRestOfArchivePass())
        skipReason = QStringLiteral("abandoned_after_timeout");
    else if (live && m_transcriptionBacklogSeconds > backlogSkipSeconds)
        skipReason = QStringLiteral("backlog");
    if (skipReason) {
        DiagnosticsLogger::shared().logLifecycle(QStringLiteral("diarization_skipped stream=%1 reason=%2 backlogSeconds=%3")
                                                     .arg(streamName(isThem), *skipReason)
                                                     .arg(m_transcriptionBacklogSeconds, 0, 'f', 1));
        commitWhole();
        co_return;
    }

    const float duration = float(samples.size()) / float(samplesPerSecond);
    const qint64 generation = m_run.generation();
    const std::optional<QString> meetingID = m_run.id();
    QPointer<LiveCapture> self(this);
    const std::optional<DiarizationResult> result =
        co_await m_host.diarization().diarize(samples, {}, float(diarizationTimeoutSeconds(duration, live)));
    // The meeting may have been replaced or its work abandoned while the speakers were told apart: the chunk
    // then belongs to no transcript shown now.
    if (!self || !m_run.isCurrent(generation, meetingID))
        co_return;
    std::optional<QString> failure;
    if (!result)
        failure = QStringLiteral("timeout_or_nil");
    else if (result->segments.isEmpty() || result->speakerCount < 1)
        failure = QStringLiteral("empty_or_zero_speakers");
    if (failure) {
        DiagnosticsLogger::shared().logLifecycle(QStringLiteral("diarization_failed stream=%1 reason=%2 chunkDurationSeconds=%3")
                                                     .arg(streamName(isThem), *failure)
                                                     .arg(double(duration), 0, 'f', 1));
        commitWhole();
        co_return;
    }

    const QList<SpeakerRange> ranges = SpeakerFeatures::rangesFromDiarization(*result);
    const QMap<qint64, qint64> sessionIndexes =
        registry.assignSessionSpeakers(SpeakerFeatures::voiceFeatures(samples, ranges),
                                       SpeakerFeatures::firstStartTimes(ranges), SpeakerFeatures::speakingDurations(ranges));
    // Speakers are numbered the first time they are shown: the earlier speakers of the stream take theirs before
    // the newcomer is named (in the turn log or a piece), so "Speaker 1" is whoever spoke first.
    if (registry.hasMultipleSpeakers())
        m_transcript->relabel(isThem);
    logSpeakerTurns(*result, sessionIndexes, date, isThem);
    const QList<ThemTranscriptMerger::Part> pieces = ThemTranscriptMerger::merge(trimmed, *result, sessionIndexes, duration);
    if (pieces.isEmpty()) {
        commitWhole();
    } else {
        for (qsizetype i = 0; i < pieces.size(); ++i)
            commitPiece(pieces[i].text, pieces[i].sessionIndex, date.addMSecs(i * Transcript::orderStepMs));
    }
    if (registry.hasMultipleSpeakers())
        m_transcript->relabel(isThem);
}

void LiveCapture::logSpeakerTurns(const DiarizationResult& result, const QMap<qint64, qint64>& sessionIndexes,
                         const QDateTime& date, bool isThem)
{
    ThemSpeakerRegistry& registry = isThem ? *m_themSpeakerRegistry : *m_meSpeakerRegistry;
    const qint64 offsetIndex = isThem ? m_meSpeakerRegistry->numberedSpeakerCount() : 0;
    const std::optional<QDateTime>& recordedAt = m_run.recordedAt();
    const double offset = recordedAt ? double(recordedAt->msecsTo(date)) / 1000.0 : 0.0;
    for (const DiarizedSegment& segment : result.segments) {
        if (segment.speakers.isEmpty())
            continue;
        const auto found = sessionIndexes.constFind(segment.speakers.constFirst());
        const qint64 index = found != sessionIndexes.constEnd() ? *found : registry.fallbackSpeakerID();
        const double start = segment.start;
        const double end = std::max(double(segment.end), start);
        DiagnosticsLogger::shared().logDiarisation(registry.label(index, offsetIndex), offset + start, offset + end);
    }
}

}  // namespace vesk
