#pragma once

#include "core/Async.h"
#include "core/Cancellation.h"
#include "meeting/ArchivePassDecision.h"
#include "meeting/MeetingHistoryEntry.h"
#include "meeting/MeetingHistoryRecorder.h"
#include "meeting/MicSilenceWatchdog.h"
#include "meeting/AccountFollowUps.h"
#include "meeting/CalendarFeed.h"
#include "meeting/ChunkCommitter.h"
#include "meeting/MeetingFinisher.h"
#include "meeting/LiveCapture.h"
#include "meeting/MeetingRun.h"
#include "meeting/ProcessingCompletion.h"
#include "meeting/SessionAccount.h"
#include "platform/SpeakerDiarizer.h"
#include "meeting/SessionCompanions.h"
#include "meeting/SessionStates.h"
#include "meeting/SessionMeetingPrep.h"
#include "meeting/TaskDraft.h"
#include "meeting/TranscriptPersistence.h"
#include "meeting/Transcript.h"
#include "meeting/TranscriptCoverage.h"
#include "meeting/TranscriptSegment.h"
#include "meeting/SavedStreamRecognition.h"
#include "meeting/UpcomingMeetings.h"
#include "service/VeskAccountRecords.h"
#include "service/VeskCalendarRecords.h"
#include "service/VeskRecorderError.h"
#include "service/VeskSyncRecords.h"
#include "service/VeskUsageSummary.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVector>
#include <functional>
#include <QVariant>
#include <QVariantMap>
#include <exception>
#include <memory>
#include <optional>

namespace vesk {

class AudioSystem;
class CapturedAudioRoute;
class SleepInhibition;
class SleepInhibitor;
class SpeakerDiarizationService;
class StoppedRecognizers;
struct DiarizationResult;
class DiagnosticsCaptureFrameCounter;
class MixedAudioCaptureService;
class NoteCaptureSession;
class TodayStore;
class SpeakerModelAccess;
class SpeechRecognizerFactory;
class ThemSpeakerRegistry;
class WhisperModelService;
class WhisperStreamProcessor;

// A remote speaker's contact choice in the rename: a workspace client or a calendar attendee.
struct SpeakerContactOption {
    enum class Kind { client, attendee };
    QString id;
    QString name;
    std::optional<QString> detail;
    Kind kind = Kind::client;
    bool operator==(const SpeakerContactOption&) const = default;
};

// The application's root state object and the coordinator of a meeting: one per process, created at launch on the
// GUI thread and kept until the process ends. Every published property has a getter, a setter that emits only on a
// change and a ...Changed signal.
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
//   saves the history entry and emits finished, which sets the session's status.
// - SessionCompanions: the typed links to other subsystems' services (notes, activity, reminders, preparation
//   sheets, coach, windows, login item, notification permission), null objects until the application sets them.
// - This class, over files: TranscriptionSession.cpp (ownership, start-up, status queries, the owned objects' signals),
//   TranscriptionSessionState.cpp (setters of the state it keeps), TranscriptionSessionStartStop.cpp and
//   TranscriptionSessionCheckpoints.cpp (the meeting's start, stop and capture stretches, over the live capture),
//   TranscriptionSessionFinisherHost.cpp (the history snapshot the finisher saves),
//   TranscriptionSessionRecovery.cpp and TranscriptionSessionSavedMeetings.cpp (the meeting on screen restored,
//   opened, left or discarded), TranscriptionSessionSync.cpp (the meeting's client and its sync),
//   TranscriptionSessionPresentation.cpp (speaker naming, merging, text, clock), TranscriptionSessionPrep.cpp
//   (preparation sheets and the coach's review), TranscriptionSessionNotifications.cpp (application notifications,
//   companions, background start) and TranscriptionSessionUsage.cpp (login item, unsynced-transcript check).
//
// What the owned objects publish is still forwarded here for the views that bind to the session (each forward's
// ...Changed signal is connected to the session's); new code and tests bind to the owned object's accessor.
class TranscriptionSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(Status status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(QList<TranscriptSegment> segments READ segments WRITE setSegments NOTIFY segmentsChanged)
    Q_PROPERTY(QString interimPartial READ interimPartial WRITE setInterimPartial NOTIFY interimPartialChanged)
    Q_PROPERTY(QString transcriptTitle READ transcriptTitle WRITE setTranscriptTitle NOTIFY transcriptTitleChanged)
    Q_PROPERTY(QString meetingDate READ meetingDate WRITE setMeetingDate NOTIFY meetingDateChanged)
    Q_PROPERTY(std::optional<QString> systemAudioNotice READ systemAudioNotice
                   WRITE setSystemAudioNotice NOTIFY systemAudioNoticeChanged)
    Q_PROPERTY(bool systemAudioActive READ systemAudioActive NOTIFY systemAudioActiveChanged)
    Q_PROPERTY(float micAudioLevel READ micAudioLevel NOTIFY micAudioLevelChanged)
    Q_PROPERTY(float systemAudioLevel READ systemAudioLevel NOTIFY systemAudioLevelChanged)
    Q_PROPERTY(double transcriptionBacklogSeconds READ transcriptionBacklogSeconds
                   NOTIFY transcriptionBacklogSecondsChanged)
    Q_PROPERTY(std::optional<QString> processingStatusMessage READ processingStatusMessage
                   NOTIFY processingStatusMessageChanged)
    Q_PROPERTY(bool isRecoveringArchivedTranscript READ isRecoveringArchivedTranscript
                   NOTIFY isRecoveringArchivedTranscriptChanged)
    Q_PROPERTY(bool showWhisperModelSetup READ showWhisperModelSetup
                   WRITE setShowWhisperModelSetup NOTIFY showWhisperModelSetupChanged)
    Q_PROPERTY(bool isGeneratingMeetingCoachRecap READ isGeneratingMeetingCoachRecap
                   WRITE setIsGeneratingMeetingCoachRecap NOTIFY isGeneratingMeetingCoachRecapChanged)
    Q_PROPERTY(QString apiBaseURLDraft READ apiBaseURLDraft WRITE setApiBaseURLDraft NOTIFY apiBaseURLDraftChanged)
    Q_PROPERTY(QString veskTokenDraft READ veskTokenDraft NOTIFY veskTokenDraftChanged)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(LoadState connectState READ connectState NOTIFY connectStateChanged)
    Q_PROPERTY(std::optional<VeskUsageSummary> usageSummary READ usageSummary NOTIFY usageSummaryChanged)
    Q_PROPERTY(bool launchAtLoginEnabled READ launchAtLoginEnabled
                   WRITE setLaunchAtLoginEnabled NOTIFY launchAtLoginEnabledChanged)
    Q_PROPERTY(bool launchAtLoginRequiresApproval READ launchAtLoginRequiresApproval
                   WRITE setLaunchAtLoginRequiresApproval NOTIFY launchAtLoginRequiresApprovalChanged)
    Q_PROPERTY(std::optional<QString> launchAtLoginError READ launchAtLoginError
                   WRITE setLaunchAtLoginError NOTIFY launchAtLoginErrorChanged)
    Q_PROPERTY(bool meetingRemindersEnabled READ meetingRemindersEnabled NOTIFY meetingRemindersEnabledChanged)
    Q_PROPERTY(bool meetingRemindersAuthorized READ meetingRemindersAuthorized NOTIFY meetingRemindersAuthorizedChanged)
    Q_PROPERTY(SyncState syncState READ syncState WRITE setSyncState NOTIFY syncStateChanged)
    Q_PROPERTY(bool hasSyncedThisTranscript READ hasSyncedThisTranscript
                   WRITE setHasSyncedThisTranscript NOTIFY hasSyncedThisTranscriptChanged)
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
                   WRITE setCalendarClientMatchHint NOTIFY calendarClientMatchHintChanged)
    Q_PROPERTY(std::optional<QString> viewingHistoryMeetingID READ viewingHistoryMeetingID
                   WRITE setViewingHistoryMeetingID NOTIFY viewingHistoryMeetingIDChanged)
    Q_PROPERTY(std::optional<QString> pendingPrepEventKey READ pendingPrepEventKey
                   WRITE setPendingPrepEventKey NOTIFY pendingPrepEventKeyChanged)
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
                   WRITE setEditingThemSpeakerIndex NOTIFY editingThemSpeakerIndexChanged)
    Q_PROPERTY(QString editingThemSpeakerName READ editingThemSpeakerName
                   WRITE setEditingThemSpeakerName NOTIFY editingThemSpeakerNameChanged)
    Q_PROPERTY(QString editingSpeakerContactChoice READ editingSpeakerContactChoice
                   WRITE setEditingSpeakerContactChoice NOTIFY editingSpeakerContactChoiceChanged)

public:
    using Status = SessionStatus;
    using LoadState = SessionLoadState;
    using SyncState = SessionSyncState;
    using StatusMessage = SessionStatusMessage;

    // The model service is created from the recogniser factory and the speaker-model access the application
    // shares with dictation and notes; the captures use `audioSystem`.
    TranscriptionSession(std::shared_ptr<SpeechRecognizerFactory> recognizers,
                         std::shared_ptr<SpeakerModelAccess> speakerModels, AudioSystem& audioSystem,
                         SleepInhibitor& sleepInhibitor, QObject* parent = nullptr);
    ~TranscriptionSession() override;

    // ---- Published state ----
    const Status& status() const { return m_status; }
    const QList<TranscriptSegment>& segments() const { return m_transcript->segments(); }
    const QString& interimPartial() const { return m_run->interimText(); }
    const QString& transcriptTitle() const { return m_run->title(); }
    const QString& meetingDate() const { return m_meetingDate; }
    const std::optional<QString>& systemAudioNotice() const { return m_run->systemAudioNotice(); }
    bool systemAudioActive() const { return m_liveCapture->systemAudioActive(); }
    float micAudioLevel() const { return m_liveCapture->micAudioLevel(); }
    float systemAudioLevel() const { return m_liveCapture->systemAudioLevel(); }
    double transcriptionBacklogSeconds() const { return m_liveCapture->transcriptionBacklogSeconds(); }
    const std::optional<QString>& processingStatusMessage() const { return m_run->processingStatusMessage(); }
    bool isRecoveringArchivedTranscript() const { return m_finisher->isRecoveringArchivedTranscript(); }
    bool showWhisperModelSetup() const { return m_showWhisperModelSetup; }
    bool isGeneratingMeetingCoachRecap() const { return m_isGeneratingMeetingCoachRecap; }
    const QString& apiBaseURLDraft() const { return m_account->apiBaseURLDraft(); }
    const QString& veskTokenDraft() const { return m_account->veskTokenDraft(); }
    bool isSignedIn() const { return m_account->isSignedIn(); }
    const LoadState& connectState() const { return m_account->connectState(); }
    std::optional<QUrl> signInAddress() const { return m_account->signInAddress(); }
    const std::optional<VeskUsageSummary>& usageSummary() const { return m_account->usageSummary(); }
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

    void setStatus(const Status& value);
    void setSegments(const QList<TranscriptSegment>& value);
    void setInterimPartial(const QString& value);
    void setTranscriptTitle(const QString& value);
    void setMeetingDate(const QString& value);
    void setSystemAudioNotice(const std::optional<QString>& value);
    void setShowWhisperModelSetup(bool value);
    void setIsGeneratingMeetingCoachRecap(bool value);
    void setApiBaseURLDraft(const QString& value) { m_account->setApiBaseURLDraft(value); }
    void setLaunchAtLoginRequiresApproval(bool value);
    void setLaunchAtLoginError(const std::optional<QString>& value);
    void setSyncState(const SyncState& value);
    void setHasSyncedThisTranscript(bool value);
    void setSelectedWorkspacePickerID(const QString& value) { m_taskDraft->setSelectedWorkspacePickerID(value); }
    void setSelectedClientPickerID(const QString& value) { m_taskDraft->setSelectedClientPickerID(value); }
    void setCalendarClientMatchHint(const std::optional<QString>& value);
    void setViewingHistoryMeetingID(const std::optional<QString>& value);
    void setPendingPrepEventKey(const std::optional<QString>& value);
    void setTaskTitleDraft(const QString& value) { m_taskDraft->setTaskTitleDraft(value); }
    void setTaskWorkspacePickerID(const QString& value) { m_taskDraft->setTaskWorkspacePickerID(value); }
    void setTaskClientPickerID(const QString& value) { m_taskDraft->setTaskClientPickerID(value); }
    void setTaskHasDueDate(bool value) { m_taskDraft->setTaskHasDueDate(value); }
    void setTaskDueDateDraft(const QDateTime& value) { m_taskDraft->setTaskDueDateDraft(value); }
    void setTaskPriorityDraft(const QString& value) { m_taskDraft->setTaskPriorityDraft(value); }
    void setTaskNotesDraft(const QString& value) { m_taskDraft->setTaskNotesDraft(value); }
    void setEditingThemSpeakerName(const QString& value);
    void setEditingSpeakerContactChoice(const QString& value);

    // ---- Actions of the meeting window's banners ----
    void dismissProcessingStatusMessage() { m_run->setProcessingStatusMessage(std::nullopt); }
    void dismissSystemAudioNotice() { setSystemAudioNotice(std::nullopt); }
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
    // The segments, their commit and the segment file; `segments` and the transcript actions below forward to it.
    Transcript& transcript() const { return *m_transcript; }
    MixedAudioCaptureService& mixedCapture() const { return *m_mixedCapture; }
    DiagnosticsCaptureFrameCounter& diagnosticsMicFrameCounter() const { return *m_diagnosticsMicFrameCounter; }
    DiagnosticsCaptureFrameCounter& diagnosticsThemFrameCounter() const { return *m_diagnosticsThemFrameCounter; }
    // The capture, the live recognisers, their results and the checkpoints; the live names below forward to it.
    LiveCapture& liveCapture() const { return *m_liveCapture; }
    // The quick-notes session and the today pane's store belong to subsystems built on this one: the application
    // creates and owns them, outliving the session, and hands them over once for the views to find.
    void adoptNoteCapture(NoteCaptureSession& noteCapture);
    void adoptTodayStore(TodayStore& todayStore);
    NoteCaptureSession* noteCapture() const { return m_noteCapture; }
    TodayStore* todayStore() const { return m_todayStore; }

    // ---- Account (SessionAccount) ----
    SessionAccount& account() const { return *m_account; }
    void startBrowserSignIn() { m_account->startBrowserSignIn(); }
    QCoro::Task<> signOut() { return m_account->signOut(); }
    QCoro::Task<> saveSettings() { return m_account->saveSettings(); }
    QCoro::Task<> refreshUsage() { return m_account->refreshUsage(); }
    std::optional<QString> usageSummaryText() const { return m_account->usageSummaryText(); }
    static QString usageLine(const VeskUsageSummary& usage) { return SessionAccount::usageLine(usage); }

    // ---- Speaker naming and presentation (TranscriptionSessionPresentation.cpp) ----
    QString transcriptText() { return m_transcript->plainText(); }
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

    // ---- Wiring (the application sets these once after creating the session) ----
    // Whether dictation is listening, transcribing or loading; a meeting does not start meanwhile.
    void setDictationBusyCheck(std::function<bool()> isBusy) { m_isDictationBusy = std::move(isBusy); }
    // Default: the shared diarization service.
    void setDiarizationService(SpeakerDiarizationService& service) { m_committer->setDiarizationService(service); }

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
    static double finishBudgetSeconds(qint64 recordedSamples) { return MeetingFinisher::finishBudgetSeconds(recordedSamples); }
    // Returns once the capture stops and remounts started without waiting have ended. The session must not be
    // destroyed before (the application awaits it when it quits during a meeting).
    QCoro::Task<> captureIdle() { return m_liveCapture->captureIdle(); }

    // ---- The live audio path and commit (LiveCapture, ChunkCommitter) ----
    static QCoro::Task<> runModelLoadingTicker(QPointer<TranscriptionSession> self, qint64 generation,
                                               CancellationToken token)
    {
        return LiveCapture::runModelLoadingTicker(self ? &self->liveCapture() : nullptr, generation, token);
    }
    QCoro::Task<> handleMeResult(QString text, QVector<float> samples, QDateTime date, qint64 generation,
                                 std::optional<QString> meetingID, std::optional<qint64> endSample = std::nullopt)
    {
        return m_liveCapture->handleMeResult(std::move(text), std::move(samples), std::move(date), generation,
                                             std::move(meetingID), endSample);
    }
    QCoro::Task<> handleThemResult(QString text, QVector<float> samples, QDateTime date, qint64 generation,
                                   std::optional<QString> meetingID, std::optional<qint64> endSample = std::nullopt)
    {
        return m_liveCapture->handleThemResult(std::move(text), std::move(samples), std::move(date), generation,
                                               std::move(meetingID), endSample);
    }
    void commitTranscriptionResult(const QString& text, const QString& speakerLabel, const QDateTime& date,
                                   std::optional<qint64> themSpeakerIndex, std::optional<qint64> meSpeakerIndex,
                                   std::optional<qint64> endSample = std::nullopt)
    {
        m_committer->commit(text, speakerLabel, date, themSpeakerIndex, meSpeakerIndex, endSample);
    }
    QCoro::Task<> commitDiarizedChunk(QString text, QVector<float> samples, QDateTime date, bool isThem, bool live,
                                      bool skipDiarization, std::optional<qint64> endSample = std::nullopt)
    {
        return m_committer->commitDiarizedChunk(std::move(text), std::move(samples), std::move(date), isThem, live,
                                                skipDiarization, endSample);
    }
    static double diarizationTimeoutSeconds(double chunkSeconds, bool live)
    {
        return ChunkCommitter::diarizationTimeoutSeconds(chunkSeconds, live);
    }

    // ---- Checkpoints (LiveCapture; the session's part in TranscriptionSessionCheckpoints.cpp) ----
    static constexpr Clock::Duration defaultCheckpointInterval = LiveCapture::defaultCheckpointInterval;
    QCoro::Task<> writeCheckpoint(std::optional<QDateTime> startedAt, qint64 meBaseOffset, qint64 themBaseOffset)
    {
        return m_liveCapture->writeCheckpoint(std::move(startedAt), meBaseOffset, themBaseOffset);
    }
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
    // Whether the meeting on screen still has raw audio to transcribe again. The manual re-transcription
    // (`retranscribeSavedAudio`) starts from this test, takes `clearSavedAudioTextForPass` for its snapshot and runs
    // in `recoveryTask`.
    bool hasSavedAudio() const { return m_finisher->hasSavedAudio(); }
    void reapplyVocabularyCorrections() { m_finisher->reapplyVocabularyCorrections(); }

    // ---- Finishing after Stop (MeetingFinisher) ----
    MeetingFinisher& finisher() const { return *m_finisher; }
    using DrainInputs = MeetingFinisher::DrainInputs;
    QCoro::Task<> drainAfterStop(DrainInputs inputs, std::shared_ptr<StoppedRecognizers> recognizers)
    {
        return m_finisher->drainAfterStop(std::move(inputs), std::move(recognizers));
    }
    void finalizeTranscript(bool checkCompleteness, const QList<TranscriptSegment>& liveSnapshot, bool restoreLiveSnapshot,
                            bool skipDensityComparison)
    {
        m_finisher->finalizeTranscript(checkCompleteness, liveSnapshot, restoreLiveSnapshot, skipDensityComparison);
    }
    quint64 beginFinishingActivity(std::function<void()> release)
    {
        return m_finisher->beginFinishingActivity(std::move(release));
    }
    void completeProcessing(qint64 generation, const std::optional<QString>& meetingID,
                            const std::optional<Status>& statusAfter, quint64 activityToken)
    {
        m_finisher->completeProcessing(generation, meetingID, statusAfter, activityToken);
    }
    void saveMeetingHistoryEntry(bool synced, const std::optional<QString>& detailPath)
    {
        m_finisher->saveMeetingHistoryEntry(synced, detailPath);
    }
    std::optional<QUrl> syncedRecordURL(const QString& apiBase) const;
    const QList<MeetingHistoryEntry>& meetingHistory() const { return m_finisher->meetingHistory(); }
    void reloadMeetingHistory() { m_finisher->reloadMeetingHistory(); }
    // ---- end of finishing ----
    // ---- The meeting's client, its sync and a manual re-transcription (TranscriptionSessionSync.cpp; the
    // re-transcription in MeetingFinisher) ----
    // Proposes a client for the meeting when none is chosen: from the calendar invitation, the title, the
    // invitees' names, else the workspace's most recent client.
    void suggestClientFromCalendar();
    // Sends the meeting to the service; `force` sends a meeting that was synced before again. A meeting that is
    // recording is stopped first, and finishing work still rebuilding the transcript is waited for.
    QCoro::Task<> syncTranscript(bool force);
    // Transcribes the saved audio of the shown or current meeting again from the start, then chooses the final
    // transcript, saves the history entry and regenerates the review. Returns when that work has ended.
    QCoro::Task<> retranscribeSavedAudio() { return m_finisher->retranscribeSavedAudio(); }
    // ---- Links to other subsystems' services, set once by the application (SessionCompanions.h) ----
    void setCompanions(SessionCompanions companions);

    // ---- Login item, reminders switch and unsynced-transcript check (TranscriptionSessionUsage.cpp) ----
    void setLaunchAtLogin(bool enabled);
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
    void setMeetingCoachRecap(const std::optional<MeetingCoachRecap>& value);
    const std::optional<QString>& pendingMainWindowSection() const { return m_pendingMainWindowSection; }
    void setPendingMainWindowSection(const std::optional<QString>& value);

    // ---- Notifications and background start (TranscriptionSessionNotifications.cpp) ----
    QCoro::Task<> prepareOnAppear();
    void startBackgroundServices();
    bool didStartBackgroundServices() const { return m_didStartBackgroundServices; }
    QCoro::Task<> startRecordingFromReminder(std::optional<QVariantMap> userInfo);
    void openPrepFromReminder(const std::optional<QVariantMap>& userInfo);
    void handleAppBecameActive();

signals:
    void statusChanged();
    void segmentsChanged();
    void interimPartialChanged();
    void transcriptTitleChanged();
    void meetingDateChanged();
    void systemAudioNoticeChanged();
    void systemAudioActiveChanged();
    void micAudioLevelChanged();
    void systemAudioLevelChanged();
    void transcriptionBacklogSecondsChanged();
    void processingStatusMessageChanged();
    void isRecoveringArchivedTranscriptChanged();
    void showWhisperModelSetupChanged();
    void isGeneratingMeetingCoachRecapChanged();
    void apiBaseURLDraftChanged();
    void veskTokenDraftChanged();
    void isSignedInChanged();
    void connectStateChanged();
    void usageSummaryChanged();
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
    void meetingHistoryChanged();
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
    // Kept by the session itself: the login item's answer and the speaker being renamed.
    void setLaunchAtLoginEnabled(bool value);
    void setEditingThemSpeakerIndex(const std::optional<qint64>& value);
    template <typename T>
    void assign(T& field, const T& value, void (TranscriptionSession::*changed)())
    {
        if (field == value)
            return;
        field = value;
        (this->*changed)();
    }
    // Publish the owned objects' state as the session's.
    void connectAccount();
    void connectCalendar();
    void connectTaskDraft();
    void connectFinisher();
    // A poll's answer names the meeting while its title is a placeholder and nothing was said yet.
    void applyFetchedCalendarTitle(const VeskCalendarEventResponse& response);
    void connectLiveCapture();
    // The after-meeting review of the transcript, started without waiting for it.
    void startMeetingCoachRecap();
    // Stop and End: the active-duration clock, the checkpoint loop and a blank title.
    void closeCaptureStretch();
    void giveBlankTitleTheDefault();
    // The name of a "client:" or "attendee:" choice; none for an unknown one.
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

    // ---- Live pipeline ----
    // The session's side of the live capture (TranscriptionSession.cpp); created before it, ended after it.
    std::unique_ptr<LiveCapture> m_liveCapture;

    void restoreMeeting(const TranscriptCheckpoint& checkpoint);
    void clearShownMeeting();

    // ---- Wiring ----
    AudioSystem* m_audioSystem = nullptr;
    std::function<bool()> m_isDictationBusy;

    // ---- Start-up ----
    bool m_didStartBackgroundServices = false;

    // ---- Finishing after Stop ----
    // Created after the transcript and the files it works on, and destroyed before them.
    std::unique_ptr<MeetingFinisher> m_finisher;
    // What the finisher asks of the session (TranscriptionSessionFinisherHost.cpp).
    class FinisherLink;
    std::unique_ptr<FinisherLink> m_finisherLink;
    // ---- Prep, coach and notifications ----
    void installNotificationObservers();
    void handleReminderNotification(const std::optional<QVariantMap>& userInfo, bool startRecording);
    SessionCompanions m_companions;
    std::optional<MeetingCoachRecap> m_meetingCoachRecap;
    std::optional<QString> m_pendingMainWindowSection;

    // ---- Sync and manual re-transcription ----
    // What a sync request captured when it was sent: its answer applies in full only to that meeting and that
    // transcript work.
    struct SyncAttempt {
        std::optional<QString> meetingID;
        qint64 generation = 0;
        std::optional<TranscriptPersistence> persistence;
        MeetingHistorySnapshot history;
    };
    QCoro::Task<> handleSyncResult(SyncAttempt attempt, std::optional<VeskSyncResponse> response,
                                   std::exception_ptr failure);
    void applySyncFailure(std::exception_ptr failure);
    // The finishing pass or re-transcription that is rebuilding the transcript; none when no such work runs.
    std::optional<SharedTask<>> runningFinishingWork() const { return m_finisher->runningFinishingWork(); }
    // Returns once no finishing pass or re-transcription is rebuilding the transcript any more.
    QCoro::Task<> finishingWorkEnded();
    MeetingHistorySnapshot historySnapshot() const;
};

}  // namespace vesk
