#pragma once

#include "core/Async.h"
#include "core/Cancellation.h"
#include "meeting/MeetingHistoryEntry.h"
#include "meeting/MeetingHistoryRecorder.h"
#include "meeting/AccountFollowUps.h"
#include "meeting/CalendarFeed.h"
#include "meeting/ChunkCommitter.h"
#include "meeting/MeetingFinisher.h"
#include "meeting/LiveCapture.h"
#include "meeting/MeetingRun.h"
#include "meeting/SessionAccount.h"
#include "meeting/SessionCompanions.h"
#include "meeting/SessionStates.h"
#include "meeting/SpeakerContactOption.h"
#include "meeting/PublishedValue.h"
#include "meeting/SessionMeetingPrep.h"
#include "meeting/TaskDraft.h"
#include "meeting/TranscriptPersistence.h"
#include "meeting/Transcript.h"
#include "meeting/TranscriptSegment.h"
#include "meeting/UpcomingMeetings.h"
#include "service/VeskAccountRecords.h"
#include "service/VeskCalendarRecords.h"
#include "service/VeskSyncRecords.h"
#include "service/VeskUsageSummary.h"

#include <QCoroTask>
#include <QDateTime>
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
class SpeakerDiarizationService;
class DiagnosticsCaptureFrameCounter;
class MixedAudioCaptureService;
class NoteCaptureSession;
class TodayStore;
class SpeakerModelAccess;
class SpeechRecognizerFactory;
class ThemSpeakerRegistry;
class WhisperModelService;

// The application's root state object and the coordinator of a meeting: one per process, created at launch on the
// GUI thread and kept until the process ends. It publishes only what it coordinates (the status, the viewed
// history meeting, sync, speaker editing, the model set-up, the review, the login item), each with a getter, a
// private setter that emits only on a change and a ...Changed signal; views change it through named actions.
// Views and tests bind to the part that owns the rest.
//
// Where each concern lives:
// - MeetingRun (run()): the meeting in progress or on screen — its id and files, recorded-at, the active-duration
//   clock, the work generation and the currency check of a result or pass, where the transcript rests in the saved
//   files, the title, the interim text, the status line and the system-audio notice. The start, an opened, restored
//   or recovered meeting and a reset fill it; the live capture and finishing read and move it directly.
// - SessionAccount (account()): the stored token and sign-in, the browser sign-in, sign-out, usage and the saving
//   of the settings drafts; AccountFollowUps: what quick notes and activity tracking do on its signals.
// - CalendarFeed (calendar()): the calendar poll and its back-off, the upcoming meetings, the attendees and what
//   the reminders need; TranscriptionSessionCalendar.cpp: the meeting's title taken from it.
// - TaskDraft (taskDraft()): workspaces, clients, the meeting's pickers, the create-task form and its sheet.
// - SessionMeetingPrep (meetingPrep()): the meeting's active preparation sheet and its saves and deletions.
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
//   (completeProcessing) saves the history entry and emits finished, which sets the session's status.
// - SessionCompanions: the typed links to other subsystems' services (notes, activity, reminders, preparation
//   sheets, coach, windows, login item, notification permission), null objects until the application wires them.
// - This class, over files: TranscriptionSession.cpp (ownership, start-up, status queries, its reactions to the
//   parts' signals), TranscriptionSessionState.cpp (setters of the state it keeps),
//   TranscriptionSessionStartStop.cpp and TranscriptionSessionCheckpoints.cpp (the meeting's start, stop and
//   capture stretches, over the live capture), TranscriptionSessionFinisherHost.cpp (the history snapshot the finisher saves),
//   TranscriptionSessionRecovery.cpp and TranscriptionSessionSavedMeetings.cpp (the meeting on screen restored,
//   opened, left or discarded), TranscriptionSessionSync.cpp (the meeting's client and its sync),
//   TranscriptionSessionPresentation.cpp (speaker naming, merging, text, clock), TranscriptionSessionPrep.cpp
//   (preparation sheets and the coach's review), TranscriptionSessionNotifications.cpp (application notifications,
//   companions, background start) and TranscriptionSessionUsage.cpp (login item, unsynced-transcript check).
class TranscriptionSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString meetingDate READ meetingDate NOTIFY meetingDateChanged)
    Q_PROPERTY(bool showWhisperModelSetup READ showWhisperModelSetup NOTIFY showWhisperModelSetupChanged)
    Q_PROPERTY(bool isGeneratingMeetingCoachRecap READ isGeneratingMeetingCoachRecap
                   NOTIFY isGeneratingMeetingCoachRecapChanged)
    Q_PROPERTY(bool launchAtLoginEnabled READ launchAtLoginEnabled NOTIFY launchAtLoginEnabledChanged)
    Q_PROPERTY(bool launchAtLoginRequiresApproval READ launchAtLoginRequiresApproval
                   NOTIFY launchAtLoginRequiresApprovalChanged)
    Q_PROPERTY(std::optional<QString> launchAtLoginError READ launchAtLoginError NOTIFY launchAtLoginErrorChanged)
    Q_PROPERTY(bool meetingRemindersEnabled READ meetingRemindersEnabled NOTIFY meetingRemindersEnabledChanged)
    Q_PROPERTY(bool meetingRemindersAuthorized READ meetingRemindersAuthorized NOTIFY meetingRemindersAuthorizedChanged)
    Q_PROPERTY(SyncState syncState READ syncState NOTIFY syncStateChanged)
    Q_PROPERTY(bool hasSyncedThisTranscript READ hasSyncedThisTranscript NOTIFY hasSyncedThisTranscriptChanged)
    Q_PROPERTY(QList<VeskWorkspace> workspaces READ workspaces NOTIFY workspacesChanged)
    Q_PROPERTY(LoadState workspacesLoadState READ workspacesLoadState NOTIFY workspacesLoadStateChanged)
    Q_PROPERTY(QList<VeskClientOption> clients READ clients NOTIFY clientsChanged)
    Q_PROPERTY(LoadState clientsLoadState READ clientsLoadState NOTIFY clientsLoadStateChanged)
    Q_PROPERTY(QString selectedWorkspacePickerID READ selectedWorkspacePickerID
                   WRITE setSelectedWorkspacePickerID NOTIFY selectedWorkspacePickerIDChanged)
    Q_PROPERTY(QString selectedClientPickerID READ selectedClientPickerID
                   WRITE setSelectedClientPickerID NOTIFY selectedClientPickerIDChanged)
    Q_PROPERTY(bool calendarConnected READ calendarConnected NOTIFY calendarConnectedChanged)
    Q_PROPERTY(std::optional<QString> calendarClientMatchHint READ calendarClientMatchHint
                   NOTIFY calendarClientMatchHintChanged)
    Q_PROPERTY(std::optional<QString> viewingHistoryMeetingID READ viewingHistoryMeetingID
                   NOTIFY viewingHistoryMeetingIDChanged)
    Q_PROPERTY(std::optional<QString> pendingPrepEventKey READ pendingPrepEventKey NOTIFY pendingPrepEventKeyChanged)
    Q_PROPERTY(bool showCreateTaskSheet READ showCreateTaskSheet NOTIFY showCreateTaskSheetChanged)
    Q_PROPERTY(QString taskTitleDraft READ taskTitleDraft WRITE setTaskTitleDraft NOTIFY taskTitleDraftChanged)
    Q_PROPERTY(QString taskWorkspacePickerID READ taskWorkspacePickerID
                   WRITE setTaskWorkspacePickerID NOTIFY taskWorkspacePickerIDChanged)
    Q_PROPERTY(QString taskClientPickerID READ taskClientPickerID
                   WRITE setTaskClientPickerID NOTIFY taskClientPickerIDChanged)
    Q_PROPERTY(QList<VeskClientOption> taskClients READ taskClients NOTIFY taskClientsChanged)
    Q_PROPERTY(LoadState taskClientsLoadState READ taskClientsLoadState NOTIFY taskClientsLoadStateChanged)
    Q_PROPERTY(bool taskHasDueDate READ taskHasDueDate WRITE setTaskHasDueDate NOTIFY taskHasDueDateChanged)
    Q_PROPERTY(QDateTime taskDueDateDraft READ taskDueDateDraft
                   WRITE setTaskDueDateDraft NOTIFY taskDueDateDraftChanged)
    Q_PROPERTY(QString taskPriorityDraft READ taskPriorityDraft
                   WRITE setTaskPriorityDraft NOTIFY taskPriorityDraftChanged)
    Q_PROPERTY(QString taskNotesDraft READ taskNotesDraft WRITE setTaskNotesDraft NOTIFY taskNotesDraftChanged)
    Q_PROPERTY(LoadState taskCreateState READ taskCreateState NOTIFY taskCreateStateChanged)
    Q_PROPERTY(std::optional<QString> lastCreatedTaskDetailPath READ lastCreatedTaskDetailPath
                   NOTIFY lastCreatedTaskDetailPathChanged)
    Q_PROPERTY(std::optional<StatusMessage> taskCreateMessage READ taskCreateMessage NOTIFY taskCreateMessageChanged)
    Q_PROPERTY(std::optional<qint64> editingThemSpeakerIndex READ editingThemSpeakerIndex
                   NOTIFY editingThemSpeakerIndexChanged)
    Q_PROPERTY(QString editingThemSpeakerName READ editingThemSpeakerName NOTIFY editingThemSpeakerNameChanged)
    Q_PROPERTY(QString editingSpeakerContactChoice READ editingSpeakerContactChoice
                   NOTIFY editingSpeakerContactChoiceChanged)

public:
    using Status = SessionStatus;
    using LoadState = SessionLoadState;
    using SyncState = SessionSyncState;
    using StatusMessage = SessionStatusMessage;

    // The model service is created from the recogniser factory and the speaker-model access the application
    // shares with dictation and notes; the captures use `audioSystem`.
    TranscriptionSession(std::shared_ptr<SpeechRecognizerFactory> recognizers,
                         std::shared_ptr<SpeakerModelAccess> speakerModels, AudioSystem& audioSystem,
                         QObject* parent = nullptr);
    ~TranscriptionSession() override;

    // ---- Published state ----
    const Status& status() const { return m_status; }
    const QString& meetingDate() const { return m_meetingDate; }
    bool showWhisperModelSetup() const { return m_showWhisperModelSetup; }
    bool isGeneratingMeetingCoachRecap() const { return m_isGeneratingMeetingCoachRecap; }
    bool launchAtLoginEnabled() const { return m_launchAtLoginEnabled; }
    bool launchAtLoginRequiresApproval() const { return m_launchAtLoginRequiresApproval; }
    const std::optional<QString>& launchAtLoginError() const { return m_launchAtLoginError; }
    bool meetingRemindersEnabled() const { return m_calendarFeed->meetingRemindersEnabled(); }
    bool meetingRemindersAuthorized() const { return m_calendarFeed->meetingRemindersAuthorized(); }
    const SyncState& syncState() const { return m_syncState; }
    bool hasSyncedThisTranscript() const { return m_hasSyncedThisTranscript; }
    const QList<VeskWorkspace>& workspaces() const { return m_taskDraft->workspaces(); }
    const LoadState& workspacesLoadState() const { return m_taskDraft->workspacesLoadState(); }
    const QList<VeskClientOption>& clients() const { return m_taskDraft->clients(); }
    const LoadState& clientsLoadState() const { return m_taskDraft->clientsLoadState(); }
    const QString& selectedWorkspacePickerID() const { return m_taskDraft->selectedWorkspacePickerID(); }
    const QString& selectedClientPickerID() const { return m_taskDraft->selectedClientPickerID(); }
    bool calendarConnected() const { return m_calendarFeed->calendarConnected(); }
    const std::optional<QString>& calendarClientMatchHint() const { return m_calendarClientMatchHint; }
    const std::optional<QString>& calendarSyncError() const { return m_calendarFeed->calendarSyncError(); }
    const std::optional<QString>& currentMeetingTitle() const { return m_calendarFeed->currentMeetingTitle(); }
    const std::optional<QDateTime>& currentMeetingEnd() const { return m_calendarFeed->currentMeetingEnd(); }
    const std::optional<QUrl>& currentMeetingURL() const { return m_calendarFeed->currentMeetingURL(); }
    const std::optional<QString>& nextMeetingTitle() const { return m_calendarFeed->nextMeetingTitle(); }
    const std::optional<QDateTime>& nextMeetingStart() const { return m_calendarFeed->nextMeetingStart(); }
    const std::optional<QUrl>& nextMeetingURL() const { return m_calendarFeed->nextMeetingURL(); }
    const QList<VeskCalendarEvent>& upcomingMeetings() const { return m_calendarFeed->upcomingMeetings(); }
    const std::optional<QString>& viewingHistoryMeetingID() const { return m_viewingHistoryMeetingID; }
    const std::optional<QString>& pendingPrepEventKey() const { return m_pendingPrepEventKey; }
    bool showCreateTaskSheet() const { return m_taskDraft->showCreateTaskSheet(); }
    const QString& taskTitleDraft() const { return m_taskDraft->taskTitleDraft(); }
    const QString& taskWorkspacePickerID() const { return m_taskDraft->taskWorkspacePickerID(); }
    const QString& taskClientPickerID() const { return m_taskDraft->taskClientPickerID(); }
    const QList<VeskClientOption>& taskClients() const { return m_taskDraft->taskClients(); }
    const LoadState& taskClientsLoadState() const { return m_taskDraft->taskClientsLoadState(); }
    bool taskHasDueDate() const { return m_taskDraft->taskHasDueDate(); }
    const QDateTime& taskDueDateDraft() const { return m_taskDraft->taskDueDateDraft(); }
    const QString& taskPriorityDraft() const { return m_taskDraft->taskPriorityDraft(); }
    const QString& taskNotesDraft() const { return m_taskDraft->taskNotesDraft(); }
    const LoadState& taskCreateState() const { return m_taskDraft->taskCreateState(); }
    const std::optional<QString>& lastCreatedTaskDetailPath() const { return m_taskDraft->lastCreatedTaskDetailPath(); }
    const std::optional<StatusMessage>& taskCreateMessage() const { return m_taskDraft->taskCreateMessage(); }
    const std::optional<qint64>& editingThemSpeakerIndex() const { return m_editingThemSpeakerIndex; }
    const QString& editingThemSpeakerName() const { return m_editingThemSpeakerName; }
    const QString& editingSpeakerContactChoice() const { return m_editingSpeakerContactChoice; }

    void setSelectedWorkspacePickerID(const QString& value) { m_taskDraft->setSelectedWorkspacePickerID(value); }
    void setSelectedClientPickerID(const QString& value) { m_taskDraft->setSelectedClientPickerID(value); }
    void setTaskTitleDraft(const QString& value) { m_taskDraft->setTaskTitleDraft(value); }
    void setTaskWorkspacePickerID(const QString& value) { m_taskDraft->setTaskWorkspacePickerID(value); }
    void setTaskClientPickerID(const QString& value) { m_taskDraft->setTaskClientPickerID(value); }
    void setTaskHasDueDate(bool value) { m_taskDraft->setTaskHasDueDate(value); }
    void setTaskDueDateDraft(const QDateTime& value) { m_taskDraft->setTaskDueDateDraft(value); }
    void setTaskPriorityDraft(const QString& value) { m_taskDraft->setTaskPriorityDraft(value); }
    void setTaskNotesDraft(const QString& value) { m_taskDraft->setTaskNotesDraft(value); }

    // The speech model's set-up: every window and service opens and closes it here.
    void openModelSetup() { setShowWhisperModelSetup(true); }
    void closeModelSetup() { setShowWhisperModelSetup(false); }
    // The preparation sheet a notification or the calendar asked for, handed to the window that opens it once.
    std::optional<QString> takePendingPrepEventKey();

    // ---- Status queries ----
    // Loading the model or recording.
    bool isRecording() const;
    // From loading the model through paused, or while recovery runs.
    bool hasActiveMeeting() const;
    // The meeting button of the tray and the main window: off while the model loads or the meeting finishes; a
    // start also needs a sign-in and, once the usage is known, allowance left this month. Stop, Resume and End
    // stay on.
    bool isMeetingActionDisabled() const;
    // Date of the sync payload: ISO 8601 in UTC with milliseconds.
    static QString syncDateString(const QDateTime& date);
    // Texts other windows show (the rest of the calendar texts are in UpcomingMeetings).
    static QString joinButtonLabel(const QUrl& url) { return UpcomingMeetings::joinButtonLabel(url); }
    static QString defaultMeetingTitle(const QDateTime& date) { return UpcomingMeetings::defaultMeetingTitle(date); }

    // ---- Owned objects ----
    // The meeting in progress or on screen: its id, files, clock, work generation, title and texts.
    MeetingRun& run() const { return *m_run; }
    WhisperModelService& whisperModelService() const { return *m_whisperModelService; }
    ThemSpeakerRegistry& themSpeakerRegistry() const { return *m_themSpeakerRegistry; }
    ThemSpeakerRegistry& meSpeakerRegistry() const { return *m_meSpeakerRegistry; }
    // The segments, their coalescing, relabelling and the segment file.
    Transcript& transcript() const { return *m_transcript; }
    // A recognised chunk's speakers told apart and its pieces committed, for the live path and finishing.
    ChunkCommitter& committer() const { return *m_committer; }
    MixedAudioCaptureService& mixedCapture() const { return *m_mixedCapture; }
    DiagnosticsCaptureFrameCounter& diagnosticsMicFrameCounter() const { return *m_diagnosticsMicFrameCounter; }
    DiagnosticsCaptureFrameCounter& diagnosticsThemFrameCounter() const { return *m_diagnosticsThemFrameCounter; }
    // The capture, the live recognisers, their results, the meters and the checkpoints.
    LiveCapture& liveCapture() const { return *m_liveCapture; }
    // The quick-notes session and the today pane's store belong to subsystems built on this one: the application
    // creates and owns them, outliving the session, and hands them over once for the views to find.
    void adoptNoteCapture(NoteCaptureSession& noteCapture);
    void adoptTodayStore(TodayStore& todayStore);
    NoteCaptureSession* noteCapture() const { return m_noteCapture; }
    TodayStore* todayStore() const { return m_todayStore; }

    // ---- Account (SessionAccount) ----
    SessionAccount& account() const { return *m_account; }

    // ---- Speaker naming and presentation (TranscriptionSessionPresentation.cpp) ----
    void beginEditingSpeaker(qint64 speaker);
    QList<SpeakerContactOption> speakerContactOptions() const;
    void applySpeakerContactChoice(const QString& choice);
    // What the user types into the rename field and picks in its contact list, and the date typed into the details.
    void typeSpeakerName(const QString& name) { setEditingThemSpeakerName(name); }
    void pickSpeakerContact(const QString& choice) { setEditingSpeakerContactChoice(choice); }
    void typeMeetingDate(const QString& date) { setMeetingDate(date); }
    void commitSpeakerRename();
    void cancelSpeakerEdit();
    bool canSync() const;
    double activeDuration() const;
    qint64 durationSeconds() const;
    QString elapsedTimeText() const;

    // ---- Calendar (CalendarFeed; the meeting's title from it in TranscriptionSessionCalendar.cpp) ----
    CalendarFeed& calendar() const { return *m_calendarFeed; }
    void setCalendarAttendees(const QList<VeskCalendarAttendee>& attendees, const std::optional<QString>& userEmail)
    {
        m_calendarFeed->setCalendarAttendees(attendees, userEmail);
    }
    void updateUpcomingMeetings(const VeskCalendarEventResponse& response)
    {
        m_calendarFeed->updateUpcomingMeetings(response);
    }
    void applyDefaultMeetingTitle();
    // The event whose preparation sheet opens with a starting meeting (the sheet itself comes from the store).
    std::optional<VeskCalendarEvent> meetingPrepEventAtStart() const
    {
        return m_calendarFeed->meetingPrepEventAtStart(m_run->title());
    }
    std::optional<QString> meetingStatusText(bool shorten) const { return m_calendarFeed->meetingStatusText(shorten); }
    const UpcomingMeetings::CalendarSnapshot& calendarSnapshot() const { return m_calendarFeed->snapshot(); }
    QCoro::Task<> fetchCalendar() { return m_calendarFeed->fetchCalendar(); }
    // The fetch of a meeting's start: the title of a placeholder, then the meeting's clients.
    QCoro::Task<> refreshCalendarAtMeetingStart();
    static double calendarPollBackoffSeconds(qint64 failuresBefore)
    {
        return CalendarFeed::calendarPollBackoffSeconds(failuresBefore);
    }
    // The reminders switch of the settings (the setter of the published flag alone is setMeetingRemindersEnabled).
    QCoro::Task<> switchMeetingReminders(bool enabled) { return m_calendarFeed->switchMeetingReminders(enabled); }
    QCoro::Task<> refreshMeetingRemindersState() { return m_calendarFeed->refreshMeetingRemindersState(); }
    std::optional<QUrl> joinMeetingURL() const { return m_calendarFeed->joinMeetingURL(); }

    // ---- Wiring, handed over once by the application after creating the session; a test hands over a part ----
    struct Wiring {
        std::optional<SessionCompanions> companions = std::nullopt;  // the links to other subsystems' services
        std::function<bool()> isDictationBusy = nullptr;  // dictation at work: a meeting does not start meanwhile
        SpeakerDiarizationService* diarization = nullptr;  // in place of the shared diarization service
    };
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

    // ---- Login item, reminders switch and unsynced-transcript check (TranscriptionSessionUsage.cpp) ----
    void switchLaunchAtLogin(bool enabled);
    void refreshLaunchAtLoginState();
    bool hasUnsyncedRecentTranscript(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    // ---- Workspaces, clients and the create-task form (TaskDraft) ----
    TaskDraft& taskDraft() const { return *m_taskDraft; }
    QCoro::Task<> loadWorkspaces() { return m_taskDraft->loadWorkspaces(); }
    QCoro::Task<> reloadWorkspaces() { return m_taskDraft->reloadWorkspaces(); }
    std::optional<VeskWorkspace> selectedWorkspace() const { return m_taskDraft->selectedWorkspace(); }
    std::optional<VeskWorkspace> taskWorkspace() const { return m_taskDraft->taskWorkspace(); }
    static std::optional<QString> trimmedPickerID(const QString& pickerID) { return TaskDraft::trimmedPickerID(pickerID); }
    static bool workspaceTakesClients(const VeskWorkspace& workspace) { return TaskDraft::workspaceTakesClients(workspace); }
    QCoro::Task<> loadClients(std::optional<VeskWorkspace> workspace, bool forTaskForm)
    {
        return m_taskDraft->loadClients(std::move(workspace), forTaskForm);
    }
    QCoro::Task<> reloadMeetingClients() { return m_taskDraft->reloadMeetingClients(); }
    QCoro::Task<> changeMeetingWorkspace(QString noClientPickerID)
    {
        return m_taskDraft->changeMeetingWorkspace(std::move(noClientPickerID));
    }
    QCoro::Task<> changeTaskWorkspace() { return m_taskDraft->changeTaskWorkspace(); }
    QCoro::Task<> reloadTaskClients() { return m_taskDraft->reloadTaskClients(); }
    QCoro::Task<> prepareTaskForm() { return m_taskDraft->prepareTaskForm(); }
    bool canCreateTask() const { return m_taskDraft->canCreateTask(); }
    QCoro::Task<bool> createTask() { return m_taskDraft->createTask(); }

    // ---- Meeting prep and coach hand-off (TranscriptionSessionPrep.cpp, SessionMeetingPrep) ----
    SessionMeetingPrep& meetingPrep() const { return *m_meetingPrep; }
    const std::optional<MeetingPrep>& activeMeetingPrep() const { return m_meetingPrep->activeMeetingPrep(); }
    void saveMeetingPrep(const MeetingPrep& prep) { m_meetingPrep->saveMeetingPrep(prep); }
    void openMeetingPrep(const VeskCalendarEvent& event);
    void deleteMeetingPrep(const QString& id);
    QCoro::Task<> generateMeetingCoachRecap(bool force);
    MeetingCoachContext meetingCoachContext() const;
    // Two transcripts with the same fingerprint count as unchanged for the review.
    static QString transcriptFingerprint(const QList<TranscriptSegment>& segments);
    const std::optional<MeetingCoachRecap>& meetingCoachRecap() const { return m_meetingCoachRecap; }
    const std::optional<QString>& pendingMainWindowSection() const { return m_pendingMainWindowSection; }
    // The main window's section a notification asked for, handed to the window that shows it once.
    std::optional<QString> takePendingMainWindowSection();

    // ---- Notifications and background start (TranscriptionSessionNotifications.cpp) ----
    QCoro::Task<> prepareOnAppear();
    void startBackgroundServices();
    bool didStartBackgroundServices() const { return m_didStartBackgroundServices; }
    QCoro::Task<> startRecordingFromReminder(std::optional<QVariantMap> userInfo);
    void openPrepFromReminder(const std::optional<QVariantMap>& userInfo);
    void handleAppBecameActive();

signals:
    void statusChanged();
    void meetingDateChanged();
    void showWhisperModelSetupChanged();
    void isGeneratingMeetingCoachRecapChanged();
    void launchAtLoginEnabledChanged();
    void launchAtLoginRequiresApprovalChanged();
    void launchAtLoginErrorChanged();
    void meetingRemindersEnabledChanged();
    void meetingRemindersAuthorizedChanged();
    void syncStateChanged();
    void hasSyncedThisTranscriptChanged();
    void workspacesChanged();
    void workspacesLoadStateChanged();
    void clientsChanged();
    void clientsLoadStateChanged();
    void selectedWorkspacePickerIDChanged();
    void selectedClientPickerIDChanged();
    void calendarConnectedChanged();
    void calendarClientMatchHintChanged();
    void calendarSyncErrorChanged();
    void currentMeetingTitleChanged();
    void currentMeetingEndChanged();
    void currentMeetingURLChanged();
    void nextMeetingTitleChanged();
    void nextMeetingStartChanged();
    void nextMeetingURLChanged();
    void upcomingMeetingsChanged();
    void viewingHistoryMeetingIDChanged();
    void pendingPrepEventKeyChanged();
    void activeMeetingPrepChanged();
    void showCreateTaskSheetChanged();
    void taskTitleDraftChanged();
    void taskWorkspacePickerIDChanged();
    void taskClientPickerIDChanged();
    void taskClientsChanged();
    void taskClientsLoadStateChanged();
    void taskHasDueDateChanged();
    void taskDueDateDraftChanged();
    void taskPriorityDraftChanged();
    void taskNotesDraftChanged();
    void taskCreateStateChanged();
    void lastCreatedTaskDetailPathChanged();
    void taskCreateMessageChanged();
    void editingThemSpeakerIndexChanged();
    void editingThemSpeakerNameChanged();
    void editingSpeakerContactChoiceChanged();
    // The session is set up; the application's menu-bar set-up and background start follow (queued, so they run
    // after the code that created the session has finished its current step).
    void menuBarSetupRequested();

    // ---- Prep, coach and notifications ----
    void meetingCoachRecapChanged();
    void pendingMainWindowSectionChanged();

private:
    // Tests set up the state the session keeps through this fixture, not through a public setter.
    friend class TranscriptionSessionTestAccess;
    // The state the session keeps: each setter stores and announces a value only when it differs.
    void setStatus(const Status& value);
    void setMeetingDate(const QString& value);
    void setShowWhisperModelSetup(bool value);
    void setIsGeneratingMeetingCoachRecap(bool value);
    void setLaunchAtLoginEnabled(bool value);
    void setLaunchAtLoginRequiresApproval(bool value);
    void setLaunchAtLoginError(const std::optional<QString>& value);
    void setSyncState(const SyncState& value);
    void setHasSyncedThisTranscript(bool value);
    void setCalendarClientMatchHint(const std::optional<QString>& value);
    void setViewingHistoryMeetingID(const std::optional<QString>& value);
    void setPendingPrepEventKey(const std::optional<QString>& value);
    void setEditingThemSpeakerIndex(const std::optional<qint64>& value);
    void setEditingThemSpeakerName(const QString& value);
    void setEditingSpeakerContactChoice(const QString& value);
    void setMeetingCoachRecap(const std::optional<MeetingCoachRecap>& value);
    void setPendingMainWindowSection(const std::optional<QString>& value);
    void connectParts();
    void setCompanions(SessionCompanions companions);
    // Publish the owned objects' state as the session's.
    void connectCalendar();
    void connectTaskDraft();
    // A poll's answer names the meeting while its title is a placeholder and nothing was said yet.
    void applyFetchedCalendarTitle(const VeskCalendarEventResponse& response);
    void startMeetingCoachRecap();
    void closeCaptureStretch();
    void giveBlankTitleTheDefault();
    std::optional<QString> contactName(const QString& choice) const;

    // ---- Published fields ----
    Status m_status;
    std::unique_ptr<SessionAccount> m_account;  // reads m_status, so it is created after it and ends before it
    std::unique_ptr<AccountFollowUps> m_accountFollowUps;  // the notes' and activity's reactions to the account
    std::unique_ptr<CalendarFeed> m_calendarFeed;  // reads m_status and the account
    std::unique_ptr<TaskDraft> m_taskDraft;        // reads the account
    std::unique_ptr<SessionMeetingPrep> m_meetingPrep;
    QString m_meetingDate;
    bool m_showWhisperModelSetup = false;
    bool m_isGeneratingMeetingCoachRecap = false;
    bool m_launchAtLoginEnabled = false;
    bool m_launchAtLoginRequiresApproval = false;
    std::optional<QString> m_launchAtLoginError;
    SyncState m_syncState;
    bool m_hasSyncedThisTranscript = false;
    std::optional<QString> m_calendarClientMatchHint;
    std::optional<QString> m_viewingHistoryMeetingID;
    std::optional<QString> m_pendingPrepEventKey;
    std::optional<qint64> m_editingThemSpeakerIndex;
    QString m_editingThemSpeakerName;
    QString m_editingSpeakerContactChoice;

    // ---- Coach ----
    std::optional<CancellationToken> m_meetingCoachRecapTask;
    std::optional<QString> m_meetingCoachRecapFingerprint;

    // ---- Owned objects, created in this order ----
    WhisperModelService* m_whisperModelService = nullptr;  // child of the session
    std::unique_ptr<ThemSpeakerRegistry> m_themSpeakerRegistry;
    std::unique_ptr<ThemSpeakerRegistry> m_meSpeakerRegistry;
    MeetingRun* m_run = nullptr;  // child of the session; created before the transcript, which reads its files
    Transcript* m_transcript = nullptr;  // child of the session
    ChunkCommitter* m_committer = nullptr;  // child of the session; commits for the live path and finishing
    NoteCaptureSession* m_noteCapture = nullptr;  // the application's
    TodayStore* m_todayStore = nullptr;           // likewise
    MixedAudioCaptureService* m_mixedCapture = nullptr;  // child of the session
    std::shared_ptr<DiagnosticsCaptureFrameCounter> m_diagnosticsMicFrameCounter;  // shared with the capture routes
    std::shared_ptr<DiagnosticsCaptureFrameCounter> m_diagnosticsThemFrameCounter;  // shared with the capture routes

    std::unique_ptr<LiveCapture> m_liveCapture;
    // Created after the transcript and the files it works on, and destroyed before them.
    std::unique_ptr<MeetingFinisher> m_finisher;
    class FinisherLink;  // what the finisher asks of the session
    std::unique_ptr<FinisherLink> m_finisherLink;

    void restoreMeeting(const TranscriptCheckpoint& checkpoint);
    void clearShownMeeting();

    AudioSystem* m_audioSystem = nullptr;
    std::function<bool()> m_isDictationBusy;
    bool m_didStartBackgroundServices = false;
    // ---- Prep, coach and notifications ----
    void installNotificationObservers();
    void handleReminderNotification(const std::optional<QVariantMap>& userInfo, bool startRecording);
    SessionCompanions m_companions;
    std::optional<MeetingCoachRecap> m_meetingCoachRecap;
    std::optional<QString> m_pendingMainWindowSection;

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
    QCoro::Task<> finishingWorkEnded();
    MeetingHistorySnapshot historySnapshot() const;
};

}  // namespace vesk
