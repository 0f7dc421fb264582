#pragma once

#include "config/LaunchAtLoginSetting.h"
#include "core/Async.h"
#include "core/Cancellation.h"
#include "meeting/history/MeetingHistoryRecorder.h"
#include "meeting/account/CalendarFeed.h"
#include "meeting/live/ChunkCommitter.h"
#include "meeting/finishing/MeetingFinisher.h"
#include "meeting/live/LiveCapture.h"
#include "meeting/session/MeetingChoicesCheckpoint.h"
#include "meeting/session/MeetingCoachReview.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/account/SessionAccount.h"
#include "meeting/account/SessionCompanions.h"
#include "meeting/base/SessionStates.h"
#include "meeting/speakers/SpeakerContactOption.h"
#include "meeting/session/SpeakerNamingEdit.h"
#include "meeting/session/SyncSettlements.h"
#include "meeting/account/SessionMeetingPrep.h"
#include "meeting/account/TaskDraft.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "meeting/transcript/Transcript.h"
#include "meeting/transcript/TranscriptSegment.h"
#include "meeting/session/WindowRequests.h"
#include "service/VeskCalendarRecords.h"
#include "service/VeskSyncRecords.h"
#include "speech/models/ModelSetupPrompt.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <QVariantMap>
#include <exception>
#include <memory>
#include <optional>

namespace vesk {

class AudioSystem;
class DiagnosticsCaptureFrameCounter;
class LargeLinesRead;
class MixedAudioCaptureService;
class PreparedWeighedWords;
class SpeakerModelAccess;
class SpeechRecognizerFactory;
class ThemSpeakerRegistry;
struct ThemSpeakerNaming;
class WhisperModelService;

// The application's root state object and the coordinator of a meeting: one per process, created at launch on the
// GUI thread and kept until the process ends. It publishes only what it coordinates (the status, the viewed
// history meeting, sync, speaker editing), each with a getter, a private setter that emits only on a change and a
// ...Changed signal; views change it through named actions. Views and tests bind to the object that owns the rest.
//
// Where each concern lives:
// - MeetingRun (run()): the meeting in progress or on screen — its id and files, recorded-at, the active-duration
//   clock, the work generation and the currency check of a result or pass, where the transcript rests in the saved
//   files, the title and date, the interim text, the status line and the system-audio notice. The start, an opened,
//   restored or recovered meeting and a reset fill it; the live capture and finishing read and move it directly.
// - SessionAccount (account()): the stored token and sign-in, the browser sign-in, sign-out, usage and the saving
//   of the settings drafts; quick notes and activity tracking follow its signals themselves.
// - CalendarFeed (calendar()): the calendar poll and its back-off, the upcoming meetings and the meeting now or
//   next, the attendees, the reminders switch and what the reminders need (their link set by setCompanions); the
//   calendar views, the settings and the tray bind to it. TranscriptionSessionCalendar.cpp: the meeting's title
//   taken from it and the fetch at a meeting's start.
// - TaskDraft (taskDraft()): workspaces, clients, the meeting's pickers, the create-task form and its sheet; the
//   meeting's details, the create-task card and form and the notes' client picker bind to it. The session sets
//   the pickers when a meeting starts, opens or resets, and reacts to a loaded client list with a suggestion and
//   its hint (TranscriptionSessionSync.cpp).
// - SessionMeetingPrep (meetingPrep()): the meeting's active preparation sheet and its saves; the session keeps
//   what crosses objects (opening a sheet, a deletion that also drops the pending request, the sheet at a start).
// - Transcript (transcript()): the segments, their commit and coalescing, the echo strip, relabelling, the
//   saved-audio start and the segment file. ChunkCommitter, beside it: a recognised chunk's speakers told apart
//   and its pieces committed, the remote results in arrival order and the final-flush flag, for live and finishing.
// - LiveCapture (liveCapture()): the capture's start, stop and queued remounts, the sample routes, the live
//   recognisers and which results still count, the meters, the backlog, the microphone watchdog, the capture
//   stretch's start and the checkpoints written while recording; over the run, the transcript, the committer and
//   the session's status, which it reads and asks to change with statusWanted. It signals modelSetupNeeded.
// - MeetingFinisher (finisher()): everything after the capture — the drain after Stop, the full pass over the
//   saved audio, the relabelling, the final choice, the completion with its sleep inhibition, the catch-up of a
//   recovered meeting, the manual re-transcription, the history list and the saved files' work. Its stages run
//   over small interfaces (MeetingDrain, SavedAudioPass, SavedStreamRecognition, ArchiveSpeakerLabelling)
//   implemented per run in MeetingFinisherDrain.cpp. It reads the session's status and reports with statusWanted,
//   finished (the status that follows) and reviewWanted; MeetingFinisherHost (FinisherLink in
//   TranscriptionSession.cpp) gives it the history snapshot, the checkpoint work of a pass and the awaited review.
// - One meeting: startMeeting fills the run and LiveCapture::startCapture records into the transcript through the
//   committer; Stop takes LiveCapture::stopCapture and hands it to MeetingFinisher::startDrain; its completion
//   (completeProcessing) saves the history entry and emits finished, which sets the session's status, and
//   reviewWanted, which starts the after-meeting review.
// - MeetingCoachReview (coachReview()): the after-meeting review of the meeting on screen, its staleness by the
//   transcript's fingerprint and the cancellation of the one under way; the session starts it after finishing and
//   on opening a saved meeting, and clears it with the meeting.
// - LaunchAtLoginSetting (launchAtLogin()): the login item as the settings show it, read back from the desktop.
// - ModelSetupPrompt (modelSetup()): whether the speech model's set-up is shown; a start without models, the live
//   capture and the windows open and close it there.
// - WindowRequests (windowRequests()): the main window's section and the preparation sheet a notification or the
//   calendar asked for, each taken once by the window that shows it.
// - SessionCompanions: the typed links to other subsystems' services (reminders, preparation sheets, coach,
//   windows, login item, notification permission), null objects until the application wires them through
//   SessionWiring (wire()).
// - This class, over files: TranscriptionSession.cpp (ownership, start-up, status queries, reactions to its objects'
//   signals), TranscriptionSessionState.cpp (setters of the state it keeps), TranscriptionSessionStartStop.cpp and
//   TranscriptionSessionCheckpoints.cpp (the meeting's start, stop and capture stretches, over the live capture),
//   TranscriptionSessionFinisherHost.cpp (the history snapshot the finisher saves), TranscriptionSessionRecovery.cpp
//   and TranscriptionSessionSavedMeetings.cpp (the meeting on screen restored, opened, left or discarded),
//   TranscriptionSessionSync.cpp (the meeting's client and its sync), TranscriptionSessionPresentation.cpp (speaker
//   naming, merging, text, clock), TranscriptionSessionPrep.cpp (preparation sheets),
//   TranscriptionSessionNotifications.cpp (application notifications, companions, background start) and
//   TranscriptionSessionUsage.cpp (unsynced-transcript check).
class TranscriptionSession : public QObject {
    Q_OBJECT
public:
    using Status = SessionStatus;
    using SyncState = SessionSyncState;

    // The model service is created from the recogniser factory and the speaker-model access the application
    // shares with dictation and notes; the captures use `audioSystem`.
    TranscriptionSession(std::shared_ptr<SpeechRecognizerFactory> recognizers,
                         std::shared_ptr<SpeakerModelAccess> speakerModels, AudioSystem& audioSystem,
                         SleepInhibitor& sleepInhibitor, QObject* parent = nullptr);
    ~TranscriptionSession() override;

    // ---- Published state ----
    const Status& status() const { return m_status; }
    const SyncState& syncState() const { return m_syncState; }
    bool hasSyncedThisTranscript() const { return m_hasSyncedThisTranscript; }
    const std::optional<QString>& viewingHistoryMeetingID() const { return m_viewingHistoryMeetingID; }
    // The naming of a speaker under way, which the views show and edit.
    SpeakerNamingEdit& namingEdit() const { return *m_namingEdit; }

    // ---- Status queries ----
    // Loading the model or recording.
    bool isRecording() const;
    // From loading the model through paused, or while recovery runs.
    bool hasActiveMeeting() const;
    // The meeting button of the tray and the main window: off while the model loads or the meeting finishes; a
    // start also needs a sign-in and, once the usage is known, allowance left this month. Stop, Resume and End
    // stay on.
    bool isMeetingActionDisabled() const;

    // ---- Owned objects ----
    // The meeting in progress or on screen: its id, files, clock, work generation, title and texts.
    MeetingRun& run() const { return *m_run; }
    WhisperModelService& whisperModelService() const { return *m_whisperModelService; }
    // Whether the speech model's set-up is shown: every window and service opens and closes it there.
    ModelSetupPrompt& modelSetup() const { return *m_modelSetup; }
    ThemSpeakerRegistry& themSpeakerRegistry() const { return *m_themSpeakerRegistry; }
    ThemSpeakerRegistry& meSpeakerRegistry() const { return *m_meSpeakerRegistry; }
    // The segments, their coalescing, relabelling and the segment file.
    Transcript& transcript() const { return *m_transcript; }
    // A recognised chunk's speakers told apart and its pieces committed, for the live path and finishing.
    ChunkCommitter& committer() const { return *m_committer; }
    MixedAudioCaptureService& mixedCapture() const { return *m_mixedCapture; }
    // The capture, the live recognisers, their results, the meters and the checkpoints.
    LiveCapture& liveCapture() const { return *m_liveCapture; }
    // The login item as the settings show it.
    LaunchAtLoginSetting& launchAtLogin() const { return *m_launchAtLogin; }
    // The token, the sign-in, usage and the saving of the settings drafts.
    SessionAccount& account() const { return *m_account; }

    // ---- Speaker naming and presentation (TranscriptionSessionPresentation.cpp) ----
    void beginEditingSpeaker(qint64 speaker);
    QList<SpeakerContactOption> speakerContactOptions() const;
    void applySpeakerContactChoice(const QString& choice);
    void commitSpeakerRename();
    void cancelSpeakerEdit();
    bool canSync() const;
    double activeDuration() const;
    qint64 durationSeconds() const;
    QString elapsedTimeText() const;

    // ---- Calendar (CalendarFeed; the meeting's title from it in TranscriptionSessionCalendar.cpp) ----
    CalendarFeed& calendar() const { return *m_calendarFeed; }
    void applyDefaultMeetingTitle();
    // The fetch of a meeting's start: the title of a placeholder, then the meeting's clients.
    QCoro::Task<> refreshCalendarAtMeetingStart();

    // ---- Wiring, handed over once by the application after creating the session (SessionCompanions.h) ----
    using Wiring = SessionWiring;
    // Applies what `wiring` gives and keeps the rest.
    void wire(Wiring wiring);

    // ---- A meeting's start, stop, resume and end (TranscriptionSessionStartStop.cpp) ----
    QCoro::Task<> startMeeting();
    // A start that names the meeting (a reminder's title) and its preparation sheet: the name outlives the new
    // meeting's reset and wins over the calendar's default. Both are applied only once the start goes ahead, so a
    // refused start leaves the meeting on screen as it was.
    QCoro::Task<> startMeeting(std::optional<QString> title, std::optional<QString> prepKey = std::nullopt);
    void stopMeeting();
    QCoro::Task<> finishMeeting();
    QCoro::Task<> resumeMeeting();
    void stopRecording(std::optional<Status> statusAfterProcessing);
    void resetForNewMeeting();
    // Cancels processing, recovery and the remote result chain, and makes every result still under way stale.
    void cancelTranscriptWork();
    void markRecordingEnded();
    void accumulateActiveDuration();
    // Granted when the default source can be opened.
    QCoro::Task<bool> requestMicrophoneAccess();
    // Nothing to ask on this desktop: whether the system audio can be recorded shows at the capture start.
    QCoro::Task<> promptSystemAudioPermissionIfNeeded();

    // ---- A pass over the saved audio (TranscriptionSessionCheckpoints.cpp) ----
    // Removes the text whose audio is still in the saved files, before a pass over them transcribes it again, and
    // keeps the text of stretches whose audio is gone. Returns the transcript as it was (the live snapshot).
    QList<TranscriptSegment> clearSavedAudioTextForPass();
    // The quit gave up while a pass had the text cleared: the transcript gets back what it held before the pass
    // (its own lines dropped), which is what the segment file and the checkpoint still hold. False when no pass
    // had the text cleared.
    bool restoreTextClearedForPass();

    // ---- Crash recovery (TranscriptionSessionRecovery.cpp; the catch-up in MeetingFinisher) ----
    void recoverInterruptedMeeting();
    void discardStaleSession();
    void resetAfterMeeting();

    // ---- Saved meetings (TranscriptionSessionSavedMeetings.cpp: what replaces the meeting on screen; the
    // history and the saved files' work in MeetingFinisher) ----
    void openHistoryMeeting(const MeetingHistoryEntry& entry);
    void deleteHistoryMeeting(const QString& id);
    void discardMeeting();

    // ---- Finishing after Stop, the history and a manual re-transcription (MeetingFinisher) ----
    MeetingFinisher& finisher() const { return *m_finisher; }
    std::optional<QUrl> syncedRecordURL(const QString& apiBase) const;
    // ---- The meeting's client and its sync (TranscriptionSessionSync.cpp) ----
    // Proposes a client for the meeting when none is chosen: from the calendar invitation, the title, the
    // invitees' names, else the workspace's most recent client.
    void suggestClientFromCalendar();
    // Sends the meeting to the service; `force` sends a meeting that was synced before again. A meeting that is
    // recording is stopped first, and finishing work still rebuilding the transcript is waited for.
    QCoro::Task<> syncTranscript(bool force);

    // ---- Unsynced-transcript check (TranscriptionSessionUsage.cpp) ----
    bool hasUnsyncedRecentTranscript(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    // ---- Workspaces, clients and the create-task form (TaskDraft) ----
    TaskDraft& taskDraft() const { return *m_taskDraft; }

    // ---- Meeting prep and coach hand-off (TranscriptionSessionPrep.cpp, SessionMeetingPrep) ----
    SessionMeetingPrep& meetingPrep() const { return *m_meetingPrep; }
    // The after-meeting review of the meeting on screen.
    MeetingCoachReview& coachReview() const { return *m_coachReview; }
    void openMeetingPrep(const VeskCalendarEvent& event);
    void deleteMeetingPrep(const QString& id);
    // The main window's section and the preparation sheet a notification or the calendar asked for.
    WindowRequests& windowRequests() const { return *m_windowRequests; }

    // ---- Notifications and background start (TranscriptionSessionNotifications.cpp) ----
    QCoro::Task<> prepareOnAppear();
    void startBackgroundServices();
    bool didStartBackgroundServices() const { return m_didStartBackgroundServices; }
    QCoro::Task<> startRecordingFromReminder(std::optional<QVariantMap> userInfo);
    void openPrepFromReminder(const std::optional<QVariantMap>& userInfo);
    void handleAppBecameActive();

signals:
    void statusChanged();
    void syncStateChanged();
    void hasSyncedThisTranscriptChanged();
    void viewingHistoryMeetingIDChanged();

private:
    // Tests set up the state the session keeps through this fixture, not through a public setter.
    friend class TranscriptionSessionTestAccess;
    // The state the session keeps: each setter stores and announces a value only when it differs.
    void setStatus(const Status& value);
    void setSyncState(const SyncState& value);
    void setHasSyncedThisTranscript(bool value);
    void setViewingHistoryMeetingID(const std::optional<QString>& value);
    void connectParts();
    void setCompanions(SessionCompanions companions);
    // Publish the owned objects' state as the session's.
    void connectCalendar();
    void connectTaskDraft();
    // A poll's answer names the meeting while its title is a placeholder and nothing was said yet.
    void applyFetchedCalendarTitle(const VeskCalendarEventResponse& response);
    void closeCaptureStretch();
    void giveBlankTitleTheDefault();
    std::optional<QString> contactName(const QString& choice) const;

    // ---- Published fields ----
    Status m_status;
    std::unique_ptr<SessionAccount> m_account;  // reads m_status, so it is created after it and ends before it
    std::unique_ptr<CalendarFeed> m_calendarFeed;  // reads m_status and the account
    std::unique_ptr<TaskDraft> m_taskDraft;        // reads the account
    std::unique_ptr<SessionMeetingPrep> m_meetingPrep;
    std::unique_ptr<LaunchAtLoginSetting> m_launchAtLogin;
    std::unique_ptr<WindowRequests> m_windowRequests;
    std::unique_ptr<ModelSetupPrompt> m_modelSetup;
    std::unique_ptr<MeetingCoachReview> m_coachReview;  // reads the run and the transcript; ends before the finisher
    SyncState m_syncState;
    bool m_hasSyncedThisTranscript = false;
    std::optional<QString> m_viewingHistoryMeetingID;
    SpeakerNamingEdit* m_namingEdit = nullptr;  // child of the session

    // ---- Owned objects, created in this order ----
    WhisperModelService* m_whisperModelService = nullptr;  // child of the session
    std::unique_ptr<ThemSpeakerRegistry> m_themSpeakerRegistry;
    std::unique_ptr<ThemSpeakerRegistry> m_meSpeakerRegistry;
    MeetingRun* m_run = nullptr;  // child of the session; created before the transcript, which reads its files
    Transcript* m_transcript = nullptr;  // child of the session
    ChunkCommitter* m_committer = nullptr;  // child of the session; commits for the live path and finishing
    MixedAudioCaptureService* m_mixedCapture = nullptr;  // child of the session
    std::shared_ptr<DiagnosticsCaptureFrameCounter> m_diagnosticsMicFrameCounter;  // shared with the capture routes
    std::shared_ptr<DiagnosticsCaptureFrameCounter> m_diagnosticsThemFrameCounter;  // shared with the capture routes

    std::unique_ptr<LiveCapture> m_liveCapture;
    std::unique_ptr<MeetingChoicesCheckpoint> m_choicesCheckpoint;  // after the live capture, destroyed before it
    // Created after the transcript and the files it works on, and destroyed before them.
    std::unique_ptr<MeetingFinisher> m_finisher;
    class FinisherLink;  // what the finisher asks of the session
    std::unique_ptr<FinisherLink> m_finisherLink;
    // The syncs' attempts, the requests out and the successes waiting for their meeting's work; reads the status,
    // the run and the finisher, and ends first.
    std::unique_ptr<SyncSettlements> m_syncSettlements;
    std::unique_ptr<LargeLinesRead> m_largeLinesRead;
    // The digest of the opened meeting's words, weighed off the GUI thread for its first save.
    std::unique_ptr<PreparedWeighedWords> m_preparedWeighedWords;
    // Opens `entry` with its lines as read (none: the file is there but could not be read this time).
    void showHistoryMeeting(const MeetingHistoryEntry& entry,
                            const std::optional<QList<PersistedTranscriptSegment>>& read);

    void restoreMeeting(const TranscriptCheckpoint& checkpoint);
    // The meeting left keeps its files when its audio awaits its language and it is listed; its checkpoint then says
    // it is finished. False when its files may go.
    bool keepFinishedMeetingsAudio();
    // The meeting on screen is left (TranscriptionSessionLeave.cpp): the history holds its text, then its files go.
    // Returns what the screen shown next says of it: a change no file took, or files kept for the history's refusal.
    [[nodiscard]] std::optional<QString> leaveMeetingOnScreen();
    void clearShownMeeting();

    AudioSystem* m_audioSystem = nullptr;
    std::function<bool()> m_isDictationBusy;
    bool m_didStartBackgroundServices = false;
    // ---- Notifications ----
    void installNotificationObservers();
    void handleReminderNotification(const std::optional<QVariantMap>& userInfo, bool startRecording);
    SessionCompanions m_companions;

    // ---- Sync (TranscriptionSessionSync.cpp) ----
    struct SyncAttempt {
        std::optional<QString> meetingID;
        qint64 generation = 0;
        std::optional<TranscriptPersistence> persistence;
        MeetingHistorySnapshot history;
    };
    QCoro::Task<> handleSyncResult(SyncAttempt attempt, std::optional<VeskSyncResponse> response,
                                   std::exception_ptr failure);
    void applySyncFailure(std::exception_ptr failure);
    // A sync's success once no work of the meeting runs: the files go while they and the history hold the lines
    // sent (`sentLines`, MeetingHistoryEntry::digestOfLines), and so does the screen where the meeting is on it; a
    // meeting on screen whose lines changed is not synced any more.
    void settleSyncedMeeting(const QString& meetingID, const QString& sentLines);
    // The files of the meeting on screen go after its sync, and what its status line said of its kept audio.
    void dropFilesAfterSync();
    // A synced meeting whose audio awaits its language keeps its files: the sync is recorded, nothing removed.
    bool syncKeepsFilesOf(const QString& meetingID) const;
    MeetingHistorySnapshot historySnapshot() const;
    // While the meeting whose sync left a record is on screen, its bar follows its lines against that record.
    void followSyncedRecord();
    // A speaker named in a meeting opened from the history is saved at once: its entry, and its files while they
    // are there.
    void saveRenameOfSavedMeeting();
    // Gives the speaker being named the contact chosen (or unlinks it for none), without saving; true when a
    // contact's name was given.
    bool takeSpeakerContactChoice(const QString& choice);
    // A speaker named while a stopped meeting is finished (its speakers labelled again) is in its files at once,
    // so a kill keeps the name on the lines of the person it was given to. `standingLinesMoved`: lines of the text
    // that stands during a pass went to another id.
    void keepNamesOfMeetingBeingFinished(bool standingLinesMoved = false);
    // Saves what the user set on `speaker`, which showed `before`: while a pass runs, on the text that stands too.
    void saveSpeakerNaming(qint64 speaker, const ThemSpeakerNaming& before);
    // The meeting whose lines are on screen: the run's, else the saved one shown.
    std::optional<QString> shownMeetingID() const;
    // What canSync asks besides a sync under way: a transcript, no model loading, a workspace and its client.
    bool syncHasWhatItNeeds() const;
};

}  // namespace vesk
