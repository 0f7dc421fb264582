#pragma once

#include "core/Async.h"
#include "core/Cancellation.h"
#include "meeting/finishing/KeptAudioExpiry.h"
#include "meeting/speakers/KeptSpeakerNames.h"
#include "meeting/history/MeetingHistoryEntry.h"
#include "meeting/history/MeetingHistoryRecorder.h"
#include "meeting/finishing/ProcessingCompletion.h"
#include "meeting/finishing/SavedStreamRecognition.h"
#include "meeting/live/TextForFiles.h"
#include "meeting/base/SessionStates.h"
#include "meeting/transcript/TranscriptCoverage.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class ChunkCommitter;
class MeetingRun;
class SleepInhibition;
class SleepInhibitor;
class SpeakerNameCarry;
class StoppedRecognizers;
class ThemSpeakerRegistry;
class Transcript;

// What finishing needs from the coordinator of the meeting beyond its status: what a history entry records, the live
// capture's share in a pass over the saved files, and the review it awaits.
class MeetingFinisherHost {
public:
    virtual ~MeetingFinisherHost() = default;

    // What a history entry of the meeting on screen records (with its sync and the history meeting shown).
    virtual MeetingHistorySnapshot meetingSnapshot() const = 0;

    // ---- The live capture's part ----
    // Removes the text whose audio is still in the saved files and returns the transcript as it was.
    virtual QList<TranscriptSegment> clearTextOfSavedAudio() = 0;
    // The meeting's transcript is chosen (a pass's, or the one from before it back): it replaces the text on
    // disk, the segment file and the checkpoint, in an order that leaves one whole transcript at every instant.
    // False when the disk refused a write: the files keep the transcript that stood, and a scheduled checkpoint
    // tries the order again.
    virtual bool settleTextOfSavedAudio() = 0;
    // The transcript in memory, changed while no pass runs, replaces the text on disk in that same order; false
    // when the disk refused a write, the files then keeping the whole transcript that stood.
    virtual bool storeTranscriptInOrder() = 0;
    virtual void scheduleCheckpoint() = 0;

    // ---- The after-meeting review, produced again and awaited (a re-transcription's last step) ----
    virtual QCoro::Task<> regenerateCoachRecap() = 0;
};

// Everything after a meeting's capture: the drain after Stop, the full pass over the saved audio, the speaker
// relabelling, the final choice of transcript and the completion with its sleep inhibition; the catch-up of a
// recovered meeting, the manual re-transcription, and the saved meetings' history. It works on the meeting in
// progress (its id, files, clock, work generation and texts), its transcript and the committer of recognised chunks
// (the final flush, the remote result chain, the diarization) directly, and on the rest through its host.
class MeetingFinisher : public QObject {
    Q_OBJECT
public:
    using Status = SessionStatus;

    MeetingFinisher(MeetingFinisherHost& host, const SessionStatus& status, MeetingRun& run, Transcript& transcript, ChunkCommitter& committer,
                    ThemSpeakerRegistry& meSpeakers, ThemSpeakerRegistry& themSpeakers, SleepInhibitor& sleepInhibitor,
                    QObject* parent = nullptr);
    ~MeetingFinisher() override;

    // Replaces the inhibitor it was made with, for the processing spans that start afterwards.
    void setSleepInhibitor(SleepInhibitor& inhibitor) { m_sleepInhibitor = &inhibitor; }
    // The length of a pass's batches, in samples: two minutes; a test that kills a pass between batches shortens it.
    void setPassBatchSamples(qint64 samples) { m_passBatchSamples = samples; }

    // ---- Published state ----
    bool isRecoveringArchivedTranscript() const { return m_isRecoveringArchivedTranscript; }
    // `catchingUp`: the pass is the start's catch-up of an interrupted meeting, not a retry.
    void setIsRecoveringArchivedTranscript(bool value, bool catchingUp = false);
    // Whether the start's catch-up of an interrupted meeting runs (the meeting then stands idle, but is not).
    bool isCatchingUpInterruptedMeeting() const { return m_isRecoveringArchivedTranscript && m_catchingUpInterrupted; }
    const QList<MeetingHistoryEntry>& meetingHistory() const { return m_meetingHistory; }
    // The remote voices' turns the latest labelling of the saved audio heard so far, under their session ids.
    const QList<VoiceTurn>& labellingTurns() const { return m_labellingTurns; }

    // ---- History (MeetingFinisher.cpp) ----
    // False when the meeting has lines that the history could not take whole: its own files are then its only
    // whole copy and must stay.
    bool saveMeetingHistoryEntry(bool synced, const std::optional<QString>& detailPath);
    // The same for a sync's success that sent the meeting as it stands: `sent`, the lines it sent, become the
    // entry's synced ones.
    bool saveSyncedHistoryEntry(const SentLines& sent, const std::optional<QString>& detailPath);
    // The same for a change the user made to a meeting opened from the history: `synced` is what its screen shows.
    bool saveShownHistoryEntry(bool synced);
    // Whether the history holds the transcript the meeting's files hold: not after a save of it that the disk
    // refused (until one goes through), nor while its entry says its lines are behind. Until then the files stay.
    bool historyHoldsTranscriptOf(const QString& meetingID) const;
    // Records how a save of the meeting to the history went (a refused one leaves its copy behind the files).
    void noteHistorySave(const QString& meetingID, bool written);
    // Whether the history's copy of the meeting is behind its files, as the last save and the listed entry say,
    // without reading the store; historyCopiesBehindChanged tells when that changes for any meeting.
    bool historyCopyBehind(const QString& meetingID) const { return m_historyCopiesBehind.contains(meetingID); }
    // Reads the history store again and tells the views, once the kept audio whose time is over went.
    void reloadMeetingHistory();
    // The kept audio's end: its hourly check and the removal, which spares the meeting in the run or on screen.
    KeptAudioExpiry& keptAudio() const { return *m_keptAudio; }
    // Removes the files of the meetings whose kept audio's time is over, but the run's and the one on screen;
    // returns how many went.
    int removeExpiredKeptAudio();
    // Says on the status line that the files of the meeting titled `title` stay because the history refused what
    // they hold. While a meeting records or finishes the line is its progress: the files are tried again at the next
    // look at the history or hourly check, which says it then.
    void tellFilesKeptForHistory(const QString& title);
    // Whether the meeting on screen still has raw audio to transcribe again.
    bool hasSavedAudio() const;
    void reapplyVocabularyCorrections();

    // ---- Progress texts ----
    void showFinishingText(const QString& text);
    void clearProgressTexts(const QStringList& prefixes);

    // ---- Finishing after Stop (MeetingFinisherDrain.cpp) ----
    // The values captured by the stop that started the drain.
    struct DrainInputs {
        qint64 generation = 0;
        std::optional<QString> meetingID;
        qint64 meOffset = 0;
        qint64 themOffset = 0;
        std::optional<TranscriptPersistence> persistence;
        std::optional<Status> statusAfter;
        quint64 activityToken = 0;
        CancellationToken token;
    };
    // Shows the meeting processing, takes the sleep inhibition and starts the processing drain task over the
    // recognisers the live path handed over at Stop.
    void startDrain(qint64 meOffset, qint64 themOffset, std::optional<Status> statusAfterProcessing,
                    std::shared_ptr<StoppedRecognizers> processors);
    // The whole of finishing after Stop, as the body of the processing drain task.
    QCoro::Task<> drainAfterStop(DrainInputs inputs, std::shared_ptr<StoppedRecognizers> recognizers);
    QCoro::Task<bool> transcribeSavedAudio(bool suppressMicOnlyNotice, bool skipChunkDiarization, bool micFirst,
                                           qint64 generation, std::optional<QString> meetingID,
                                           std::optional<TranscriptPersistence> persistence, CancellationToken token);
    // `names`: the remote speakers' names kept when the work began, which the new labels carry on.
    QCoro::Task<> relabelSpeakersFromSavedAudio(qint64 generation, std::optional<QString> meetingID,
                                                std::optional<TranscriptPersistence> persistence, CancellationToken token,
                                                KeptSpeakerNames names);
    // The names of the remote speakers as the transcript shows them now, with the stretches their lines cover.
    KeptSpeakerNames keepSpeakerNames() const;
    // While a labelling of lines that stood (no pass) carries their remote speakers: the lines, names and client
    // links as it would leave them if it ended now, each person under the one id it keeps; none otherwise.
    std::optional<TextForFiles> labellingSoFar() const;
    // Waits for the drain within its budget; a drain that outlives it is made stale and the meeting pauses.
    QCoro::Task<> awaitProcessingWithinBudget();
    // Three times the recorded audio plus 20 s, within 45 s and 900 s.
    static double finishBudgetSeconds(qint64 recordedSamples);
    // Cancels the drain; the field keeps the cancelled task until `dropDrain`.
    void cancelDrain();
    void dropDrain() { m_processingDrainTask.reset(); }

    // ---- The final choice and completion (MeetingFinisher.cpp) ----
    bool transcriptLooksIncomplete() const;
    bool micRecordedSilence() const;
    void finalizeTranscript(bool checkCompleteness, const QList<TranscriptSegment>& liveSnapshot, bool restoreLiveSnapshot,
                            bool skipDensityComparison);
    // The text a pass over the saved audio started from, as the final choice is to weigh and perhaps put back: the
    // standing text while the pass's lines are in memory, with the names given and the lines told apart since it
    // began; `copyAtStart`, the copy taken as it began, when no pass is under way.
    QList<TranscriptSegment> textPassStartedFrom(const QList<TranscriptSegment>& copyAtStart) const;
    // Begins the activity that keeps the machine awake while the meeting finishes; the drain keeps the token.
    quint64 beginFinishingActivity(std::function<void()> release) { return m_finishingActivity.begin(std::move(release)); }
    void completeProcessing(qint64 generation, const std::optional<QString>& meetingID,
                            const std::optional<Status>& statusAfter, quint64 activityToken);
    // The sleep inhibition of finishing is held (its request may still be on its way).
    bool holdsProcessingActivity() const { return m_processingActivityGeneration % 2 == 1; }
    void endProcessingActivity();

    // ---- Catch-up of a recovered meeting (MeetingFinisherRecovery.cpp) ----
    // Runs the catch-up of a restored meeting from where its transcript reaches, in `recoveryTask`.
    void startRecoveryCatchUp(SavedAudioPositions done);
    QCoro::Task<> catchUpRecoveredMeeting(SavedAudioPositions done, qint64 generation, std::optional<QString> meetingID,
                                          CancellationToken token);
    void applyCatchUpResult(const QString& statusText);
    // A pass over the saved files is left without a choice: the transcript and the positions it reached come back
    // as they stood before it (the files never left them). False when no pass was under way.
    bool putBackTextBeforePass();
    // Recognises one saved stream from `fromSample` to its end on `model`, already loaded, and commits the text
    // (not live).
    // True when it committed text.
    QCoro::Task<bool> transcribeArchivedStream(ArchivedPCMStream stream, qint64 fromSample, QDateTime baseDate,
                                               qint64 totalSeconds, MeetingModel model, qint64 generation,
                                               std::optional<QString> meetingID, CancellationToken token);
    // The catch-up, or the manual re-transcription's pass and choice, under way until it has ended.
    const std::optional<SharedTask<>>& recoveryTask() const { return m_recoveryTask; }
    // Cancels and forgets the recovery or manual task.
    void cancelRecoveryTask();

    // ---- Manual re-transcription (MeetingFinisherRetranscription.cpp) ----
    QCoro::Task<> retranscribeSavedAudio();
    void endManualRetranscription(qint64 generation);
    void abandonManualRetranscription();
    bool isManualRetranscriptionRunning() const { return m_manualRetranscription.has_value(); }
    // The finishing pass, recovery's catch-up or the re-transcription that is rebuilding the transcript; none
    // when no such work runs. Each ends once its transcript is chosen: the review written after a
    // re-transcription is not part of it.
    std::optional<SharedTask<>> runningFinishingWork() const;
    // Returns once no such work runs any more (one may follow another), or the finisher is gone.
    QCoro::Task<> finishingWorkEnded();

signals:
    // The meeting's status is to change (the coordinator keeps it; connected directly, it has changed on return).
    void statusWanted(const vesk::SessionStatus& status);
    // The meeting's finishing completed: `status` follows (its interim text and backlog are cleared).
    void finished(const vesk::SessionStatus& status);
    // A finished meeting's after-meeting review is wanted (queued, after the completion's own steps).
    void reviewWanted();
    void isRecoveringArchivedTranscriptChanged();
    void meetingHistoryChanged();
    void historyCopiesBehindChanged();

private:
    // One drain's, one saved-audio pass's, one relabel stage's view of the finisher (MeetingFinisherDrain.cpp).
    class DrainWork;
    class SavedAudioWork;
    class LabellingWork;
    // The work of one saved stream's recognition on `model`, already loaded.
    std::shared_ptr<SavedStreamWork> savedStreamWork(qint64 generation, std::optional<QString> meetingID,
                                                     CancellationToken token, MeetingModel model);
    void beginProcessingActivity();
    double activeSeconds() const;
    bool saveHistory(bool synced, const std::optional<QString>& detailPath, const std::optional<SentLines>& sent,
                     bool syncedAsShown = false);
    bool meetingSynced() const { return m_host.meetingSnapshot().hasSyncedThisTranscript; }
    std::optional<QString> viewedHistoryMeetingID() const { return m_host.meetingSnapshot().viewingHistoryMeetingID; }
    void clearRetranscriptionTexts();
    QCoro::Task<> runManualRetranscription(qint64 generation, QString meetingID, TranscriptPersistence files,
                                           QList<TranscriptSegment> liveSnapshot, KeptSpeakerNames names,
                                           CancellationToken token);

    MeetingFinisherHost& m_host;
    const SessionStatus& m_status;  // the coordinator's
    MeetingRun& m_run;
    Transcript& m_transcript;
    ChunkCommitter& m_committer;
    ThemSpeakerRegistry& m_meSpeakerRegistry;
    ThemSpeakerRegistry& m_themSpeakerRegistry;
    SleepInhibitor* m_sleepInhibitor;
    qint64 m_passBatchSamples = ArchiveAudio::batchSamples;

    // The meeting whose last labelling told its remote speakers apart, and their ids: a later labelling of it that
    // hears fewer voices leaves them as they are.
    std::optional<QString> m_toldApartMeeting;
    QSet<qint64> m_toldApart;

    bool m_isRecoveringArchivedTranscript = false;
    bool m_catchingUpInterrupted = false;
    QList<MeetingHistoryEntry> m_meetingHistory;
    KeptAudioExpiry* m_keptAudio = nullptr;  // child of the finisher
    // Meetings whose last save the history refused: also those whose refused list could not record it.
    QSet<QString> m_historyBehind;
    // Those and the listed entries whose lines are marked behind.
    QSet<QString> m_historyCopiesBehind;
    void updateHistoryCopiesBehind();

    std::optional<SharedTask<>> m_processingDrainTask;
    // Odd while finishing holds its sleep inhibition; every begin and end moves it on, so an inhibition that
    // arrives after its span has ended is released at once.
    quint64 m_processingActivityGeneration = 0;
    std::unique_ptr<SleepInhibition> m_processingActivity;
    std::optional<SharedTask<>> m_processingActivityRequest;  // the latest request for it
    FinishingActivity m_finishingActivity;
    std::optional<SharedTask<>> m_recoveryTask;
    // The last pass over the saved audio whose lines the transcript holds, with the work it ran under and its
    // model: once its text is chosen, that text is the model's. A pass that ran through and rebuilt all of the
    // text (no text stood before the saved audio) makes it the whole text's, and the language it reported the
    // meeting's.
    struct PassOnSavedAudio {
        qint64 generation = 0;
        std::optional<QString> meetingID;
        CancellationToken token;
        MeetingModel model = MeetingModel::smallEnglish;
        bool wholeText = false;
        bool heardText = false;  // it committed text
        std::optional<QString> reportedLanguage;
        // It ran to its end over all of the saved audio (whatever text stood before the audio) and lost none of its
        // windows: once its text is chosen, all of the saved audio was recognised on its model.
        bool overAllAudio = false;
        // Some of its windows failed or timed out.
        bool lostWindows = false;
    };
    std::optional<PassOnSavedAudio> m_lastPass;
    QList<VoiceTurn> m_labellingTurns;
    // The carry of the labelling under way, as it stood after its last window, with the work it runs under.
    struct LabellingUnderWay {
        qint64 generation = 0;
        std::optional<QString> meetingID;
        CancellationToken token;
        std::shared_ptr<const SpeakerNameCarry> names;
    };
    std::optional<LabellingUnderWay> m_labellingUnderWay;
    // How many windows of the passes and catch-ups over the saved audio committed text.
    qint64 m_savedAudioTextCommits = 0;

    struct ManualRetranscription {
        qint64 generation = 0;
        QString meetingID;
        TranscriptPersistence files;
        QList<TranscriptSegment> liveSnapshot;  // the transcript that stood before any re-transcription
        SharedTask<> task;  // the pass and its choice; the review of the chosen transcript follows it
        // The pass's transcript is chosen and on disk: nothing of the request is undone from then on.
        bool chosen = false;
    };
    std::optional<ManualRetranscription> m_manualRetranscription;
};

}  // namespace vesk
