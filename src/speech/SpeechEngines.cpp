#include "speech/SpeechEngines.h"

#include "audio/AudioLevels.h"
#include "core/DiagnosticsLogger.h"
#include "core/Logging.h"
#include "speech/LoadCoordinator.h"
#include "speech/MeetingModelHealth.h"
#include "speech/SpeakerModelAccess.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/WhisperTranscriptionEngine.h"
#include "speech/WhisperTranscriptionError.h"
#include "speech/models/ModelCacheRepair.h"
#include "speech/models/ModelPaths.h"

VESK_DEFINE_LOG(lcTranscription, "Transcription")

namespace vesk {

namespace {

struct EngineSlot {
    std::unique_ptr<WhisperTranscriptionEngine> engine;
    std::unique_ptr<LoadCoordinator> coordinator;
};

struct EnginesState {
    SpeechEngines::Services services;
    SpeechEngines::Flags flags;
    EngineSlot meeting;
    EngineSlot dictation;
    EngineSlot systemAudio;
    std::optional<SharedTask<>> backgroundMeetingLoadTask;
};

std::unique_ptr<EnginesState>& stateHolder()
{
    static std::unique_ptr<EnginesState> holder = std::make_unique<EnginesState>();
    return holder;
}

EnginesState& state()
{
    return *stateHolder();
}

QCoro::Task<std::optional<QString>> meetingResolver()
{
    ModelPaths::resolveAll();
    co_return ModelPaths::meetingModelFolder();
}

QCoro::Task<std::optional<QString>> dictationResolver()
{
    ModelPaths::resolveAll();
    co_return ModelPaths::dictationModelFolder();
}

EngineSlot& slot(EngineSlot& slot, const char* variant, bool preferCPUOnly,
                 WhisperTranscriptionEngine::FolderResolver resolver)
{
    if (!slot.engine) {
        slot.engine = std::make_unique<WhisperTranscriptionEngine>(QLatin1String(variant), preferCPUOnly,
                                                                   std::move(resolver), state().services.recognizerFactory);
        slot.coordinator = std::make_unique<LoadCoordinator>();
    }
    return slot;
}

EngineSlot& meetingSlot()
{
    return slot(state().meeting, ModelPaths::meetingVariant, false, meetingResolver);
}

EngineSlot& dictationSlot()
{
    return slot(state().dictation, ModelPaths::dictationVariant, true, dictationResolver);
}

EngineSlot& systemAudioSlot()
{
    return slot(state().systemAudio, ModelPaths::dictationVariant, true, dictationResolver);
}


bool speakerModelInstalled()
{
    const auto& speakers = state().services.speakerModels;
    return speakers && speakers->isSpeakerModelInstalled();
}

QVector<float> withTrailingSilence(QVector<float> samples)
{
    samples.resize(samples.size() + SpeechEngines::trailingSilenceSamples, 0.0f);
    return samples;
}

}  // namespace

void SpeechEngines::install(Services services)
{
    auto fresh = std::make_unique<EnginesState>();
    fresh->services = std::move(services);
    stateHolder() = std::move(fresh);
    MeetingModelHealth::shared().reset();
}

SpeechEngines::Flags& SpeechEngines::flags()
{
    return state().flags;
}

WhisperTranscriptionEngine& SpeechEngines::meetingEngine() { return *meetingSlot().engine; }
WhisperTranscriptionEngine& SpeechEngines::dictationEngine() { return *dictationSlot().engine; }
WhisperTranscriptionEngine& SpeechEngines::systemAudioEngine() { return *systemAudioSlot().engine; }
LoadCoordinator& SpeechEngines::meetingLoadCoordinator() { return *meetingSlot().coordinator; }
LoadCoordinator& SpeechEngines::dictationLoadCoordinator() { return *dictationSlot().coordinator; }
LoadCoordinator& SpeechEngines::systemAudioLoadCoordinator() { return *systemAudioSlot().coordinator; }

bool SpeechEngines::isDictationModelInstalled()
{
    return ModelPaths::dictationModelFolder().has_value();
}

bool SpeechEngines::isMeetingModelInstalled()
{
    return ModelPaths::meetingModelFolder().has_value();
}

MeetingModel SpeechEngines::meetingModelFor(const MeetingLanguage& language)
{
    return MeetingModelChoice{isDictationModelInstalled(), isMeetingModelInstalled()}.modelFor(language);
}

void SpeechEngines::clearCoreMLCacheIfLowDisk()
{
    const auto& query = state().services.freeDiskBytes;
    const std::optional<qint64> free = query ? query() : ModelCacheRepair::freeDiskBytes();
    if (!free || *free >= lowDiskThresholdBytes)
        return;
    if (ModelCacheRepair::clearCaches())
        qCCritical(lcTranscription, "Cleared Core ML E5 cache — disk had only %lld MB free.",
                   static_cast<long long>(*free / bytesPerMegabyte));
}

QCoro::Task<> SpeechEngines::ensureMeetingModelLoaded()
{
    clearCoreMLCacheIfLowDisk();
    std::exception_ptr failure;
    try {
        co_await meetingLoadCoordinator().ensureLoaded(meetingEngine());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Why it failed decides what the set-up view offers: a missing or damaged model is fetched, another cause
        // is only reported.
        MeetingModelHealth::shared().noteLoadFailed(failure, isMeetingModelInstalled());
        std::rethrow_exception(failure);
    }
    flags().meetingModelLoaded = true;
    MeetingModelHealth::shared().noteLoaded();
    qCInfo(lcTranscription, "Meeting Whisper model ready.");
}

QCoro::Task<> SpeechEngines::ensureDictationModelLoaded()
{
    clearCoreMLCacheIfLowDisk();
    co_await dictationLoadCoordinator().ensureLoaded(dictationEngine());
    flags().dictationModelLoaded = true;
}

namespace {

// The multilingual model for a meeting in another language; when it will not load, the small model, so that the
// meeting is still recognised (as English) rather than lost. A meeting tries the load once (with the engine's own
// attempts): after a failure its later steps go straight to the small model.
QCoro::Task<MeetingModel> loadMultilingualOrSmall(const MeetingLanguage& language)
{
    std::exception_ptr failure;
    const MeetingModelHealth& health = MeetingModelHealth::shared();
    const bool tries = SpeechEngines::flags().meetingModelLoaded || health.mayLoad();
    if (!tries) {
        const QString why = health.failure() ? health.failure()->description : QString();
        qCInfo(lcTranscription, "Meeting model not tried again in this meeting (%s).", qUtf8Printable(why));
        failure = std::make_exception_ptr(Error(why));
    } else {
        try {
            if (!SpeechEngines::flags().meetingModelLoaded)
                co_await SpeechEngines::ensureMeetingModelLoaded();
            co_return MeetingModel::multilingual;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (language.isEnglish() || !SpeechEngines::isDictationModelInstalled())
        std::rethrow_exception(failure);
    if (tries)
        qCCritical(lcTranscription, "Meeting model failed to load (%s); the meeting runs on small.en.",
                   qUtf8Printable(describeError(failure)));
    co_await SpeechEngines::ensureDictationModelLoaded();
    co_return MeetingModel::smallEnglish;
}

// The small model chosen for a meeting in another language because the meeting model is not installed.
void noteMultilingualMissing(const MeetingLanguage& language, MeetingModel model)
{
    if (MeetingModelChoice::recognisedAsEnglish(language, model) && !SpeechEngines::isMeetingModelInstalled())
        MeetingModelHealth::shared().noteMissing();
}

QString modelName(MeetingModel model)
{
    return model == MeetingModel::smallEnglish ? QStringLiteral("small.en") : QStringLiteral("large");
}

}  // namespace

QCoro::Task<MeetingModel> SpeechEngines::prepareForMeetingCapture(MeetingLanguage language)
{
    const MeetingModel model = meetingModelFor(language);
    if (model == MeetingModel::smallEnglish) {
        noteMultilingualMissing(language, model);
        co_await ensureDictationModelLoaded();
        if (language.isEnglish())
            qCInfo(lcTranscription, "Meeting capture using small.en for live + archive.");
        else
            qCInfo(lcTranscription, "Meeting capture using small.en (meeting model not installed).");
        co_return model;
    }
    const bool wasLoaded = flags().meetingModelLoaded;
    const MeetingModel loaded = co_await loadMultilingualOrSmall(language);
    if (loaded == MeetingModel::multilingual && !wasLoaded) {
        if (language.isEnglish())
            qCInfo(lcTranscription, "Meeting capture using large model (small.en not installed).");
        else
            qCInfo(lcTranscription, "Meeting capture using large model (meeting language %s).",
                   qUtf8Printable(language.speech().rawValue()));
    }
    co_return loaded;
}

QCoro::Task<MeetingModel> SpeechEngines::ensureArchiveModelLoaded(MeetingLanguage language)
{
    MeetingModel model = meetingModelFor(language);
    if (model == MeetingModel::smallEnglish) {
        noteMultilingualMissing(language, model);
        co_await ensureDictationModelLoaded();
    } else {
        model = co_await loadMultilingualOrSmall(language);
    }
    // Which model and language each pass over a meeting's saved audio ran on, for whoever reads its diagnostics.
    DiagnosticsLogger::shared().logLifecycle(passModelLine(model, language));
    co_return model;
}

QString SpeechEngines::passModelLine(MeetingModel model, const MeetingLanguage& language)
{
    QString line = QStringLiteral("archive_pass_model model=%1 language=%2")
                       .arg(modelName(model), language.speech().rawValue());
    const std::optional<MeetingModelHealth::Failure>& failure = MeetingModelHealth::shared().failure();
    if (MeetingModelChoice::recognisedAsEnglish(language, model) && failure)
        line += QStringLiteral(" meetingModel=") + MeetingModelHealth::causeName(failure->cause);
    return line;
}

void SpeechEngines::startBackgroundMeetingModelLoad()
{
    Flags& f = flags();
    if (f.backgroundMeetingLoadSuspended || f.meetingModelLoaded || f.backgroundMeetingLoadStarted)
        return;
    // A load that failed is not tried again in the background: the next meeting tries it.
    if (!MeetingModelHealth::shared().mayLoad())
        return;
    f.backgroundMeetingLoadStarted = true;
    state().backgroundMeetingLoadTask = SharedTask<>([](CancellationToken) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await ensureMeetingModelLoaded();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            qCCritical(lcTranscription, "Background meeting model load failed: %s", qUtf8Printable(describeError(failure)));
            flags().backgroundMeetingLoadStarted = false;
        }
    });
}

void SpeechEngines::scheduleMeetingModelPrewarm()
{
    startBackgroundMeetingModelLoad();
}

void SpeechEngines::suspendBackgroundMeetingLoad()
{
    Flags& f = flags();
    f.backgroundMeetingLoadSuspended = true;
    if (auto& task = state().backgroundMeetingLoadTask) {
        // Reaches only the waiting task: a load already inside the coordinator runs to its end.
        task->cancel();
        task.reset();
    }
    if (!f.meetingModelLoaded)
        f.backgroundMeetingLoadStarted = false;
    qCInfo(lcTranscription, "Suspended background meeting-model load for capture.");
}

void SpeechEngines::prewarmAfterMeeting(const MeetingLanguage& language)
{
    flags().backgroundMeetingLoadSuspended = false;
    if (meetingModelFor(language) == MeetingModel::smallEnglish) {
        qCInfo(lcTranscription, "Skipped post-meeting large-model prewarm (small.en handles archive).");
        return;
    }
    startBackgroundMeetingModelLoad();
}

std::optional<SharedTask<>> SpeechEngines::backgroundMeetingLoadTask()
{
    return state().backgroundMeetingLoadTask;
}

std::optional<SharedTask<>> SpeechEngines::startLaunchWarmUp()
{
    if (flags().launchWarmUpStarted)
        return std::nullopt;
    // Meetings to come run on the multilingual model: it is warmed from the start, beside dictation's.
    if (meetingModelFor(MeetingLanguage::fromSettings()) == MeetingModel::multilingual)
        scheduleMeetingModelPrewarm();
    if (!isDictationModelInstalled())
        return std::nullopt;
    flags().launchWarmUpStarted = true;
    return SharedTask<>([](CancellationToken) -> QCoro::Task<> { co_await warmUpAtLaunch(); });
}

QCoro::Task<> SpeechEngines::warmUpAtLaunch()
{
    SharedTask<> dictation([](CancellationToken) -> QCoro::Task<> { co_await loadDictationModelAtLaunch(); });
    SharedTask<> systemAudio([](CancellationToken) -> QCoro::Task<> {
        // The small system-audio engine serves only meetings in English; dictation keeps its own engine.
        if (meetingModelFor(MeetingLanguage::fromSettings()) != MeetingModel::smallEnglish)
            co_return;
        try {
            co_await systemAudioLoadCoordinator().ensureLoaded(systemAudioEngine());
        } catch (...) {
            // The live attach falls back to another engine; the attempt still counts.
        }
        flags().systemAudioLoadAttempted = true;
    });
    co_await dictation.result();
    co_await systemAudio.result();
    scheduleMeetingModelPrewarm();
}

QCoro::Task<> SpeechEngines::loadDictationModelAtLaunch()
{
    std::exception_ptr failure;
    try {
        co_await ensureDictationModelLoaded();
        qCInfo(lcTranscription, "Dictation Whisper model loaded at launch.");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCCritical(lcTranscription, "Dictation model failed to load at launch: %s", qUtf8Printable(describeError(failure)));
        co_await sleepFor(dictationRetryPause);
        std::exception_ptr retryFailure;
        try {
            co_await ensureDictationModelLoaded();
            qCInfo(lcTranscription, "Dictation Whisper model loaded after retry.");
        } catch (...) {
            retryFailure = std::current_exception();
        }
        if (retryFailure) {
            qCCritical(lcTranscription, "Dictation model retry failed: %s", qUtf8Printable(describeError(retryFailure)));
            co_return;
        }
    }
    startSpeakerModelPreload();
}

bool SpeechEngines::startSpeakerModelPreload()
{
    if (!speakerModelInstalled())
        return false;
    SharedTask<>([](CancellationToken) -> QCoro::Task<> { co_await preloadSpeakerModel(); });
    return true;
}

QCoro::Task<bool> SpeechEngines::preloadSpeakerModel()
{
    const std::shared_ptr<SpeakerModelAccess> speakers = state().services.speakerModels;
    if (!speakers)
        co_return true;
    bool failed = false;
    try {
        co_await speakers->loadedPipeline();
    } catch (...) {
        failed = true;
    }
    co_return failed;
}

QCoro::Task<QString> SpeechEngines::transcribeDictationPCM(QByteArray pcm, std::stop_token stop)
{
    if (!flags().dictationModelLoaded)
        throw WhisperTranscriptionError(WhisperTranscriptionError::notLoaded);
    QVector<float> samples = WhisperStreamProcessor::pcm16ToFloatSamples(pcm);
    if (samples.isEmpty())
        co_return QString();
    co_return co_await dictationEngine().transcribe(withTrailingSilence(std::move(samples)), false, std::nullopt,
                                                    WhisperTranscriptionEngine::EncoderContext::fullWindow, std::move(stop));
}

QCoro::Task<QString> SpeechEngines::transcribeArchivePCM(QByteArray pcm, MeetingLanguage language, MeetingModel model,
                                                         std::stop_token stop)
{
    QCoro::Task<ArchiveRecognition> recognising = recogniseArchivePCM(std::move(pcm), language, model, std::move(stop));
    const ArchiveRecognition recognition = co_await recognising;
    QString text = recognition.text;
    co_return text;
}

QCoro::Task<SpeechEngines::ArchiveRecognition> SpeechEngines::recogniseArchivePCM(QByteArray pcm,
                                                                                  MeetingLanguage language,
                                                                                  MeetingModel model,
                                                                                  std::stop_token stop)
{
    QVector<float> samples = WhisperStreamProcessor::pcm16ToFloatSamples(pcm);
    if (samples.isEmpty())
        co_return ArchiveRecognition{};
    samples = AudioLevels::boostQuietSamples(samples);
    const bool small = model == MeetingModel::smallEnglish;
    if (small)
        co_await ensureDictationModelLoaded();
    else if (!flags().meetingModelLoaded)
        co_await ensureMeetingModelLoaded();
    // Named values only in the awaited call (the await rule, core/Async.h).
    QVector<float> heard = small ? withTrailingSilence(std::move(samples)) : std::move(samples);
    QCoro::Task<WhisperTranscriptionEngine::Recognition> recognising =
        (small ? dictationEngine() : meetingEngine())
            .recognise(std::move(heard), false, archiveNoSpeechThreshold,
                       WhisperTranscriptionEngine::EncoderContext::fullWindow, std::move(stop), language);
    const WhisperTranscriptionEngine::Recognition recognition = co_await recognising;
    ArchiveRecognition result{recognition.text, recognition.text.isEmpty() ? QString() : recognition.language};
    co_return result;
}

}  // namespace vesk
