#pragma once

#include "core/Async.h"
#include "core/FolderLock.h"
#include "platform/SpeechRecognizer.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class SpeakerModelAccess;

// Whether the three on-device models (meeting and dictation speech models, speaker models) are usable, and the
// user-started download of the missing ones with one progress bar weighted by their sizes. Lives on the GUI
// thread; views observe `state`.
class WhisperModelService : public QObject {
    Q_OBJECT
public:
    class State {
    public:
        enum Kind { downloading, failed, checking, needsDownload, ready };
        // Why a run failed, where the views help differently: the hub gave no answer at all, or anything else.
        enum class Failure { other, hostUnreachable };

        static State makeDownloading(double progress, QString stage) { return State(downloading, progress, std::move(stage)); }
        static State makeFailed(QString message, Failure failure = Failure::other)
        {
            State state(failed, 0.0, std::move(message));
            state.m_failure = failure;
            return state;
        }
        static State makeChecking() { return State(checking); }
        static State makeNeedsDownload() { return State(needsDownload); }
        static State makeReady() { return State(ready); }

        Kind kind() const { return m_kind; }
        double progress() const { return m_progress; }
        // The stage text while downloading, the message when failed.
        const QString& text() const { return m_text; }
        Failure failure() const { return m_failure; }

        bool operator==(const State& other) const = default;

    private:
        explicit State(Kind kind, double progress = 0.0, QString text = {})
            : m_kind(kind), m_progress(progress), m_text(std::move(text)) {}
        Kind m_kind;
        double m_progress;
        QString m_text;
        Failure m_failure = Failure::other;
    };

    // What each model's download fetches, in bytes. Until the hub has been asked (at the start of a run) these are
    // the sizes of the files this build downloads: the safetensors checkpoints of openai/whisper-large-v3-turbo
    // and openai/whisper-small.en with their tokenizer files, and the speaker models that ship with the program.
    struct DownloadSizes {
        qint64 meeting = 1'619'000'000;
        qint64 dictation = 968'000'000;
        qint64 speaker = 8'000;
        qint64 total() const { return meeting + dictation + speaker; }
        bool operator==(const DownloadSizes& other) const = default;
    };

    // One stage of a download run: where it starts on the progress scale and how much of it it covers. The
    // stages follow each other in the order meeting, dictation, speaker, each as wide as its share of the bytes.
    struct Stage {
        const char* text;
        double start;
        double span;
        double progressAt(double fraction) const { return start + fraction * span; }
    };
    enum class Model { meeting, dictation, speaker };
    static Stage stageFor(Model model, const DownloadSizes& sizes);

    // A size as the setup view shows it: whole megabytes ("968MB"), or kilobytes below one megabyte ("8KB").
    static QString sizeText(qint64 bytes);

    // The free bytes of the file system that holds `folder`; nullopt when that cannot be read.
    using FreeSpaceProbe = std::function<std::optional<qint64>(const QString& folder)>;
    static std::optional<qint64> freeSpace(const QString& folder);
    // What installing the missing models needs on disk: every missing model once, and the largest missing speech
    // model a second time, since its checkpoint and the arranged copy exist together until the staging goes.
    static qint64 requiredBytes(const DownloadSizes& sizes, bool meetingMissing, bool dictationMissing,
                                bool speakerMissing);

    // The set-up view's buttons that mend a meeting model, as a meeting's line names them: the download of the
    // models found missing (the others are kept), and the fetch of a damaged meeting model.
    static constexpr auto downloadMissingAction = "Download missing models";
    static constexpr auto refetchMeetingModelAction = "Download the meeting model again";

    WhisperModelService(std::shared_ptr<SpeechRecognizerFactory> recognizerFactory,
                        std::shared_ptr<SpeakerModelAccess> speakerModels, QObject* parent = nullptr,
                        FreeSpaceProbe freeSpaceProbe = &WhisperModelService::freeSpace);
    ~WhisperModelService() override;

    const State& state() const { return m_state; }
    const DownloadSizes& downloadSizes() const { return m_sizes; }

    // Re-checks and re-links the models on disk.
    QCoro::Task<> refresh();
    // Fetches what is missing; errors end in the failed state. A call during a run joins that run.
    QCoro::Task<> downloadModels();
    bool isRunning() const { return m_run.has_value(); }

    // The meeting model fetched again, for one whose files are damaged (MeetingModelHealth): into a new folder,
    // which takes the damaged one's place only once it is complete. `state` stays as it is throughout, so meetings
    // go on starting (English ones on the small model, others falling back to it) while it downloads, when it fails
    // and offline. A call during a fetch joins it.
    QCoro::Task<> refetchMeetingModel();
    // That fetch: `downloading` while it runs, `failed` when it stopped; none before the first and after one that
    // put its copy in place.
    const std::optional<State>& meetingModelRefetch() const { return m_refetch; }
    bool isRefetching() const { return m_refetchRun.has_value(); }

    static bool isInstalled(const std::function<std::optional<QString>()>& resolver);

    // Mends what meeting-model fetches (MeetingModelFetches) and speech-model downloads (ModelDownloadLeftovers)
    // cut short (a crash, a kill) left beside the models, the folders of fetches and downloads still running in any
    // process aside; done by every check and before every fetch. Returns the folder a meeting model already fetched
    // was put in, if any.
    std::optional<QString> tidyModelDownloads();

signals:
    void stateChanged();
    void downloadSizesChanged();
    void meetingModelRefetchChanged();

private:
    void setState(State state);
    QCoro::Task<> runDownload();
    QCoro::Task<> askDownloadSizes(bool meetingMissing, bool dictationMissing);
    QCoro::Task<> runRefetch();
    void setRefetch(std::optional<State> refetch);
    // Whether a download of this service's that puts the meeting model in place runs now, and telling the
    // meeting model's health so.
    bool fetchesMeetingModel() const;
    void noteMeetingModelFetch() const;
    // A fraction reported for a stage becomes a downloading state of the run's (applyDownloadProgress) or the
    // fetch's (applyRefetchProgress), on the GUI thread, while that state is still downloading.
    using ProgressTarget = void (WhisperModelService::*)(const Stage&, double);
    QCoro::Task<QString> downloadVariant(QString variant, Stage stage, QString downloadBase,
                                         ProgressTarget target = &WhisperModelService::applyDownloadProgress);
    Stage stage(Model model) const { return stageFor(model, m_sizes); }
    DownloadProgress progressReporter(Stage stage, ProgressTarget target = &WhisperModelService::applyDownloadProgress);
    void applyDownloadProgress(const Stage& stage, double fraction);
    void applyRefetchProgress(const Stage& stage, double fraction);
    void checkFreeSpace(const QString& folder, bool meetingMissing, bool dictationMissing, bool speakerMissing) const;
    bool speakerModelInstalled() const;
    void startWarmUp();

    std::shared_ptr<SpeechRecognizerFactory> m_factory;
    std::shared_ptr<SpeakerModelAccess> m_speakerModels;
    FreeSpaceProbe m_freeSpace;
    DownloadSizes m_sizes;
    State m_state = State::makeChecking();
    // The last progress shown by the running download, so that a caller who joins it sees where it stands.
    State m_lastRunProgress = State::makeChecking();
    // The run under way downloads the meeting model.
    bool m_runFetchesMeeting = false;
    std::optional<SharedTask<>> m_run;
    std::optional<State> m_refetch;
    std::optional<SharedTask<>> m_refetchRun;
    // The folder the running fetch downloads into, which no check may take for a leftover.
    std::optional<QString> m_refetchFolder;
    // Held on that folder while the fetch runs, for the checks of other processes.
    std::unique_ptr<FolderLock> m_refetchLock;
};

}  // namespace vesk
