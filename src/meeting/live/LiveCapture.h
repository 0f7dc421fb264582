#pragma once

#include "core/Async.h"
#include "core/Cancellation.h"
#include "core/Clock.h"
#include "core/SerialExecutor.h"
#include "meeting/live/MicSilenceWatchdog.h"
#include "meeting/base/SessionStates.h"
#include "meeting/live/TextForFiles.h"
#include "meeting/transcript/TranscriptCoverage.h"
#include "meeting/transcript/TranscriptPersistence.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVector>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class CapturedAudioRoute;
class ChunkCommitter;
class DiagnosticsCaptureFrameCounter;
class MeetingRun;
class MixedAudioCaptureService;
class StoppedRecognizers;
class TaskDraft;
class ThemSpeakerRegistry;
class Transcript;
class WhisperModelService;
class WhisperStreamProcessor;

// The meeting's live capture: the capture's start, stop and queued remounts, the sample routes into the saved
// files, the two live recognisers and where their streams begin in those files, the microphone's silence watchdog,
// the level meters and backlog, which recognised results still count, and the checkpoints written while it
// records. It works on the meeting in progress (the run: its id, files, clock, work generation and texts), its
// transcript and the committer of recognised chunks directly, reads the meeting's status and asks for its changes
// with statusWanted. The session owns one for its life, on the GUI thread, and keeps the meeting's status and its
// start, stop, resume and end.
class LiveCapture : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool systemAudioActive READ systemAudioActive WRITE setSystemAudioActive NOTIFY systemAudioActiveChanged)
    Q_PROPERTY(float micAudioLevel READ micAudioLevel WRITE setMicAudioLevel NOTIFY micAudioLevelChanged)
    Q_PROPERTY(float systemAudioLevel READ systemAudioLevel WRITE setSystemAudioLevel NOTIFY systemAudioLevelChanged)
    Q_PROPERTY(double transcriptionBacklogSeconds READ transcriptionBacklogSeconds
                   WRITE setTranscriptionBacklogSeconds NOTIFY transcriptionBacklogSecondsChanged)

public:
    using Status = SessionStatus;

    // The pause between two checkpoints of a recording meeting: 60 s; a test may shorten it.
    static constexpr Clock::Duration defaultCheckpointInterval = std::chrono::seconds(60);

    // `filing`: the pickers where the meeting is filed, which its checkpoints keep.
    LiveCapture(const SessionStatus& status, MeetingRun& run, Transcript& transcript, ChunkCommitter& committer,
                const TaskDraft& filing, MixedAudioCaptureService& capture,
                WhisperModelService& models, ThemSpeakerRegistry& meSpeakers, ThemSpeakerRegistry& themSpeakers,
                std::shared_ptr<DiagnosticsCaptureFrameCounter> micFrames,
                std::shared_ptr<DiagnosticsCaptureFrameCounter> themFrames, QObject* parent = nullptr);
    ~LiveCapture() override;

    // ---- Published state ----
    bool systemAudioActive() const { return m_systemAudioActive; }
    float micAudioLevel() const { return m_micAudioLevel; }
    float systemAudioLevel() const { return m_systemAudioLevel; }
    double transcriptionBacklogSeconds() const { return m_transcriptionBacklogSeconds; }
    void setSystemAudioActive(bool value);
    void setMicAudioLevel(float value);
    void setSystemAudioLevel(float value);
    void setTranscriptionBacklogSeconds(double value);

    // ---- Capture start, attachment and stop (LiveCapture.cpp) ----
    QCoro::Task<bool> startCapture(bool freshMeeting);
    // `model`: the one the meeting's load answered (SpeechEngines::prepareForMeetingCapture).
    QCoro::Task<bool> attachLiveProcessors(qint64 generation, bool systemEnabled, MeetingModel model);
    // What Stop hands to finishing: the recognisers with the remote result chain queued before the stop, where
    // their streams began in the saved files and where the transcript reaches now.
    struct Stopped {
        std::shared_ptr<StoppedRecognizers> recognizers;
        SavedAudioPositions baseOffsets;
        SavedAudioPositions reached;
    };
    // Ends the stretch: the capture stops (queued), nothing more reaches the recognisers, the meters fall.
    Stopped stopCapture();
    // Every second: the recognisers' backlog in seconds.
    static QCoro::Task<> runBacklogRefreshLoop(QPointer<LiveCapture> self, CancellationToken token);
    static QCoro::Task<> runModelLoadingTicker(QPointer<LiveCapture> self, qint64 generation, CancellationToken token);
    // Runs a capture stop or remount after the ones still under way, without making the caller wait.
    void queueCaptureOperation(std::function<QCoro::Task<>(MixedAudioCaptureService&)> operation);
    // Returns once the capture stops and remounts started without waiting have ended.
    QCoro::Task<> captureIdle();
    bool isStartingCapture() const { return m_isStartingCapture; }
    void setStartingCapture(bool starting) { m_isStartingCapture = starting; }
    WhisperStreamProcessor* meProcessor() const { return m_meProcessor.get(); }
    WhisperStreamProcessor* themProcessor() const { return m_themProcessor.get(); }
    qint64 mePCMBaseSampleOffset() const { return m_mePCMBaseSampleOffset; }
    qint64 themPCMBaseSampleOffset() const { return m_themPCMBaseSampleOffset; }
    qint64 captureGeneration() const { return m_captureGeneration; }

    // ---- Live audio path and commit (LiveCapture.cpp) ----
    void detachCapture();
    void handleMicLevel(float level);
    void handleSystemLevel(float level);
    void handleMeTranscriptionStarted();
    void handleThemTranscriptionStarted();
    QCoro::Task<> handleTranscriptionFinished();
    QCoro::Task<> refreshTranscriptionBacklog();
    // `endSample`: where the recognised audio ends in the stream's saved file, when known; `language`: the language
    // the recogniser reported for the text, counted for the meeting once the result is accepted.
    QCoro::Task<> handleMeResult(QString text, QVector<float> samples, QDateTime date, qint64 generation,
                                 std::optional<QString> meetingID, std::optional<qint64> endSample = std::nullopt,
                                 QString language = {});
    QCoro::Task<> handleThemResult(QString text, QVector<float> samples, QDateTime date, qint64 generation,
                                   std::optional<QString> meetingID, std::optional<qint64> endSample = std::nullopt,
                                   QString language = {});
    qint64 consecutiveSilentMicLevelUpdates() const { return m_micWatchdog.consecutiveSilentReadings(); }
    bool didAttemptMicRemountThisSession() const { return m_micWatchdog.didAttemptRemount(); }
    // Drops the remote results still waiting for their labels (the transcript work they belong to was abandoned).
    void abandonRemoteResults();

    // ---- Checkpoints (LiveCaptureCheckpoints.cpp) ----
    void setCheckpointInterval(Clock::Duration interval) { m_checkpointInterval = interval; }
    // A checkpoint as soon as capture starts, then one per interval while recording.
    void startCheckpointLoop();
    void stopCheckpointLoop();
    // The body of the checkpoint task.
    static QCoro::Task<> runCheckpointLoop(QPointer<LiveCapture> self, CancellationToken token);
    QCoro::Task<> writeCheckpoint(std::optional<QDateTime> startedAt, qint64 meBaseOffset, qint64 themBaseOffset);
    void writeCheckpointSoon();
    // While a pass over the saved files runs, the checkpoint holds the text that stands on disk and where it
    // reached, not the pass's lines. While the meeting's transcript has not reached the disk whole, the whole
    // ordered write below is tried again instead. False when a write was refused (what stood stays).
    bool storeCheckpoint(const std::optional<QDateTime>& startedAt, SavedAudioPositions baseOffsets);
    // The transcript in memory replaces the one on disk: the segment file, then the checkpoint, then the segment
    // file again (see the definition for why), each only once the one before it was written. False when a write
    // was refused; the first refusal for a meeting is logged, and every later checkpoint tries the order again.
    bool storeTranscriptInOrder();
    // The same with a text other than the transcript's (the one a labelling under way would leave).
    bool storeTextInOrder(const TextForFiles& text);
    // Where the transcript reaches into the saved files now: the live recognisers' positions while they run (a
    // remote result still being labelled holds its stream back), else what the last pass or stop left.
    SavedAudioPositions transcribedPositions() const;

signals:
    // The meeting's status is to change (the coordinator keeps it; connected directly, it has changed on return).
    void statusWanted(const vesk::SessionStatus& status);
    // No usable speech model: the set-up is shown instead of a start.
    void modelSetupNeeded();
    // A capture stretch is starting (an earlier calendar error no longer stands).
    void captureStarting();
    void systemAudioActiveChanged();
    void micAudioLevelChanged();
    void systemAudioLevelChanged();
    void transcriptionBacklogSecondsChanged();

private:
    friend class TranscriptionSessionTestAccess;
    // One of the capture's own repeating tasks, started again with a fresh token.
    using Loop = QCoro::Task<> (*)(QPointer<LiveCapture>, CancellationToken);
    void restartLoopTask(std::optional<CancellationToken>& field, Loop loop);
    QCoro::Task<> failCapture(QString description, std::optional<CancellationToken> ticker);
    void installSampleRoutes();
    // Where sample 0 of the saved files lies in time: the meeting's start, or the resume that followed the deletion
    // of an earlier stretch's audio.
    std::optional<QDateTime> savedFilesBegan() const;
    // Whether a live result still belongs to the transcript; logs it when it does.
    bool acceptLiveResult(const QString& text, qsizetype sampleCount, const QDateTime& date, qint64 generation,
                          const std::optional<QString>& meetingID);
    void applyWatchdogAction(MicSilenceWatchdog::Action action);
    // A capture stretch begins now: the clock runs, and new saved files (`filesEmpty`) begin the positions and, for
    // a resumed meeting whose earlier audio is gone, the saved-audio start.
    void noteCaptureStretchStart(bool freshMeeting, bool filesEmpty);
    // Writes the checkpoint alone; true when there is nothing to write. False with the reason when it was refused.
    // `given`: the text it holds where not the transcript's.
    bool writeCheckpointFile(const std::optional<QDateTime>& startedAt, SavedAudioPositions baseOffsets,
                             QString* error = nullptr, const TextForFiles* given = nullptr);
    // The ordered write of the transcript, or of the text `given`, and its outcome.
    bool storeInOrder(const TextForFiles* given);
    // The ordered write itself; the reason of the refused step in `reason`.
    bool writeTranscriptInOrder(const TranscriptPersistence& files, QString& reason, const TextForFiles* given);

    const SessionStatus& m_status;  // the coordinator's
    MeetingRun& m_run;
    // The session's owned objects, which outlive this one.
    Transcript* m_transcript;
    ChunkCommitter& m_committer;
    const TaskDraft& m_filing;
    MixedAudioCaptureService* m_mixedCapture;
    WhisperModelService* m_whisperModelService;
    ThemSpeakerRegistry* m_meSpeakerRegistry;
    ThemSpeakerRegistry* m_themSpeakerRegistry;
    std::shared_ptr<DiagnosticsCaptureFrameCounter> m_diagnosticsMicFrameCounter;   // shared with the routes
    std::shared_ptr<DiagnosticsCaptureFrameCounter> m_diagnosticsThemFrameCounter;  // likewise

    // ---- Published fields ----
    bool m_systemAudioActive = false;
    float m_micAudioLevel = 0;
    float m_systemAudioLevel = 0;
    double m_transcriptionBacklogSeconds = 0;

    // ---- Live pipeline ----
    std::unique_ptr<WhisperStreamProcessor> m_meProcessor;
    std::unique_ptr<WhisperStreamProcessor> m_themProcessor;
    qint64 m_mePCMBaseSampleOffset = 0;
    qint64 m_themPCMBaseSampleOffset = 0;
    qint64 m_captureGeneration = 0;
    bool m_isStartingCapture = false;
    MicSilenceWatchdog m_micWatchdog;  // the silent-reading count and the remount flag of the stretch
    // Where each stream's chunks go: its file and, once attached, its recogniser.
    std::shared_ptr<CapturedAudioRoute> m_micRoute;
    std::shared_ptr<CapturedAudioRoute> m_themRoute;
    std::optional<SharedTask<>> m_captureOperation;  // the latest queued stop or remount
    // Where a stopped stretch's last audio is synced to the disk, off the GUI thread; shared with the queued stop.
    std::shared_ptr<SerialExecutor> m_audioSyncQueue = std::make_shared<SerialExecutor>(QStringLiteral("audio-sync"));
    std::optional<CancellationToken> m_backlogRefreshTask;
    std::optional<CancellationToken> m_checkpointTask;
    Clock::Duration m_checkpointInterval = defaultCheckpointInterval;
    // The meeting whose transcript in memory did not reach its files whole: they hold a whole earlier one.
    std::optional<QString> m_meetingWithTextBehind;
};

}  // namespace vesk
