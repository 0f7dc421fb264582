#pragma once

#include "core/Async.h"
#include "platform/SpeechRecognizer.h"
#include "speech/MeetingLanguage.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace vesk {

class LoadCoordinator;
class SpeakerModelAccess;
class WhisperTranscriptionEngine;

// The three shared recognition engines and when each is loaded: the large meeting model, the small English
// dictation model, and a second small-model engine reserved for live system audio. Every function belongs to the
// GUI thread; loads run through each engine's coordinator, so simultaneous callers share one load.
class SpeechEngines {
public:
    SpeechEngines() = delete;

    // What the engines are built on; the application installs it once at start-up, before the first use.
    struct Services {
        std::shared_ptr<SpeechRecognizerFactory> recognizerFactory;
        std::shared_ptr<SpeakerModelAccess> speakerModels;  // none: the speaker models count as not installed
        std::function<std::optional<qint64>()> freeDiskBytes;  // none: the cache folder's volume is asked
    };

    // Process-wide flags; see the functions that set them.
    struct Flags {
        bool meetingModelLoaded = false;
        bool dictationModelLoaded = false;
        bool backgroundMeetingLoadStarted = false;
        bool backgroundMeetingLoadSuspended = false;
        bool systemAudioLoadAttempted = false;  // also set by the meeting's capture start
        bool launchWarmUpStarted = false;
    };

    static constexpr qint64 lowDiskThresholdBytes = 2000000000;
    static constexpr qint64 bytesPerMegabyte = 1000000;
    static constexpr int trailingSilenceSamples = 12800;  // 0.8 s
    static constexpr float archiveNoSpeechThreshold = 0.95f;
    static constexpr std::chrono::seconds dictationRetryPause{3};

    // Replaces the services and starts afresh: new engines, coordinators and flags.
    static void install(Services services);

    static Flags& flags();
    static WhisperTranscriptionEngine& meetingEngine();
    static WhisperTranscriptionEngine& dictationEngine();
    static WhisperTranscriptionEngine& systemAudioEngine();
    static LoadCoordinator& meetingLoadCoordinator();
    static LoadCoordinator& dictationLoadCoordinator();
    static LoadCoordinator& systemAudioLoadCoordinator();

    static bool isDictationModelInstalled();
    static bool isMeetingModelInstalled();
    static void clearCoreMLCacheIfLowDisk();

    // The one place that decides which model a meeting in `language` runs on, from the models installed.
    static MeetingModel meetingModelFor(const MeetingLanguage& language);

    static QCoro::Task<> ensureMeetingModelLoaded();
    static QCoro::Task<> ensureDictationModelLoaded();
    // Load the model a meeting in `language` runs on and answer which one it is. A meeting in another language
    // whose multilingual model will not load runs on the small model when that is installed (it is then
    // recognised as English); otherwise the load's failure is thrown.
    static QCoro::Task<MeetingModel> prepareForMeetingCapture(MeetingLanguage language);
    // The same for a pass over a meeting's saved audio, which writes the model and language it runs on into the
    // meeting's diagnostics (passModelLine).
    static QCoro::Task<MeetingModel> ensureArchiveModelLoaded(MeetingLanguage language);
    // "archive_pass_model model=<small.en|large> language=<code>", and " meetingModel=<cause>" where the small
    // model stands in for a meeting model that failed or is missing.
    static QString passModelLine(MeetingModel model, const MeetingLanguage& language);

    static void startBackgroundMeetingModelLoad();
    static void scheduleMeetingModelPrewarm();
    static void suspendBackgroundMeetingLoad();
    // After a meeting in `language`: the multilingual model is loaded in the background unless the small one
    // serves meetings in that language.
    static void prewarmAfterMeeting(const MeetingLanguage& language);
    // The most recent background load of the meeting model, when one was started.
    static std::optional<SharedTask<>> backgroundMeetingLoadTask();

    // The launch warm-up as its callers start it: once per process, and only the meeting-model prewarm while
    // the dictation model is missing. Returns the started warm-up, if this call started one. Meetings to come
    // are taken to be in Settings' language: the small system-audio engine is loaded only when that is English.
    static std::optional<SharedTask<>> startLaunchWarmUp();
    static QCoro::Task<> warmUpAtLaunch();
    static QCoro::Task<> loadDictationModelAtLaunch();
    // True when loading the speaker models failed.
    static QCoro::Task<bool> preloadSpeakerModel();
    // Starts the preload without waiting for it when the speaker models are installed; true when it started.
    static bool startSpeakerModelPreload();

    // A stop requested on `stop` gives the recognition up (it throws) and frees the engine for the next one.
    static QCoro::Task<QString> transcribeDictationPCM(QByteArray pcm, std::stop_token stop = {});
    // Saved audio of a meeting in `language`, on `model` (as the meeting's load answered it). A stop requested on
    // `stop` gives the recognition up as dictation's does, on either model.
    static QCoro::Task<QString> transcribeArchivePCM(QByteArray pcm, MeetingLanguage language, MeetingModel model,
                                                     std::stop_token stop = {});
    // The same, with the language the recogniser reported for the text (the one it detected, where it was left
    // to detect it); empty when nothing was recognised.
    struct ArchiveRecognition {
        QString text;
        QString language;
    };
    static QCoro::Task<ArchiveRecognition> recogniseArchivePCM(QByteArray pcm, MeetingLanguage language,
                                                               MeetingModel model, std::stop_token stop = {});
};

}  // namespace vesk
