#include "meeting/TranscriptionSession.h"

// The setters of the published state: each stores and announces a value only when it differs.

namespace vesk {

void TranscriptionSession::setStatus(const Status& value)
{
    assign(m_status, value, &TranscriptionSession::statusChanged);
}

void TranscriptionSession::setSegments(const QList<TranscriptSegment>& value)
{
    m_transcript->setSegments(value);
}

void TranscriptionSession::setInterimPartial(const QString& value)
{
    assign(m_interimPartial, value, &TranscriptionSession::interimPartialChanged);
}

void TranscriptionSession::setTranscriptTitle(const QString& value)
{
    assign(m_transcriptTitle, value, &TranscriptionSession::transcriptTitleChanged);
}

void TranscriptionSession::setMeetingDate(const QString& value)
{
    assign(m_meetingDate, value, &TranscriptionSession::meetingDateChanged);
}

void TranscriptionSession::setSystemAudioNotice(const std::optional<QString>& value)
{
    assign(m_systemAudioNotice, value, &TranscriptionSession::systemAudioNoticeChanged);
}

void TranscriptionSession::setSystemAudioActive(bool value)
{
    assign(m_systemAudioActive, value, &TranscriptionSession::systemAudioActiveChanged);
}

void TranscriptionSession::setMicAudioLevel(float value)
{
    assign(m_micAudioLevel, value, &TranscriptionSession::micAudioLevelChanged);
}

void TranscriptionSession::setSystemAudioLevel(float value)
{
    assign(m_systemAudioLevel, value, &TranscriptionSession::systemAudioLevelChanged);
}

void TranscriptionSession::setTranscriptionBacklogSeconds(double value)
{
    assign(m_transcriptionBacklogSeconds, value, &TranscriptionSession::transcriptionBacklogSecondsChanged);
}

void TranscriptionSession::setProcessingStatusMessage(const std::optional<QString>& value)
{
    assign(m_processingStatusMessage, value, &TranscriptionSession::processingStatusMessageChanged);
}

void TranscriptionSession::setIsRecoveringArchivedTranscript(bool value)
{
    assign(m_isRecoveringArchivedTranscript, value, &TranscriptionSession::isRecoveringArchivedTranscriptChanged);
}

void TranscriptionSession::setShowWhisperModelSetup(bool value)
{
    assign(m_showWhisperModelSetup, value, &TranscriptionSession::showWhisperModelSetupChanged);
}

void TranscriptionSession::setIsGeneratingMeetingCoachRecap(bool value)
{
    assign(m_isGeneratingMeetingCoachRecap, value, &TranscriptionSession::isGeneratingMeetingCoachRecapChanged);
}

void TranscriptionSession::setApiBaseURLDraft(const QString& value)
{
    assign(m_apiBaseURLDraft, value, &TranscriptionSession::apiBaseURLDraftChanged);
}

void TranscriptionSession::setVeskTokenDraft(const QString& value)
{
    assign(m_veskTokenDraft, value, &TranscriptionSession::veskTokenDraftChanged);
}

void TranscriptionSession::setIsSignedIn(bool value)
{
    assign(m_isSignedIn, value, &TranscriptionSession::isSignedInChanged);
}

void TranscriptionSession::setConnectState(const LoadState& value)
{
    assign(m_connectState, value, &TranscriptionSession::connectStateChanged);
}

void TranscriptionSession::setUsageSummary(const std::optional<VeskUsageSummary>& value)
{
    assign(m_usageSummary, value, &TranscriptionSession::usageSummaryChanged);
}

void TranscriptionSession::setLaunchAtLoginEnabled(bool value)
{
    assign(m_launchAtLoginEnabled, value, &TranscriptionSession::launchAtLoginEnabledChanged);
}

void TranscriptionSession::setLaunchAtLoginRequiresApproval(bool value)
{
    assign(m_launchAtLoginRequiresApproval, value, &TranscriptionSession::launchAtLoginRequiresApprovalChanged);
}

void TranscriptionSession::setLaunchAtLoginError(const std::optional<QString>& value)
{
    assign(m_launchAtLoginError, value, &TranscriptionSession::launchAtLoginErrorChanged);
}

void TranscriptionSession::setMeetingRemindersEnabled(bool value)
{
    assign(m_meetingRemindersEnabled, value, &TranscriptionSession::meetingRemindersEnabledChanged);
}

void TranscriptionSession::setMeetingRemindersAuthorized(bool value)
{
    assign(m_meetingRemindersAuthorized, value, &TranscriptionSession::meetingRemindersAuthorizedChanged);
}

void TranscriptionSession::setSyncState(const SyncState& value)
{
    assign(m_syncState, value, &TranscriptionSession::syncStateChanged);
}

void TranscriptionSession::setHasSyncedThisTranscript(bool value)
{
    assign(m_hasSyncedThisTranscript, value, &TranscriptionSession::hasSyncedThisTranscriptChanged);
}

void TranscriptionSession::setWorkspaces(const QList<VeskWorkspace>& value)
{
    assign(m_workspaces, value, &TranscriptionSession::workspacesChanged);
}

void TranscriptionSession::setWorkspacesLoadState(const LoadState& value)
{
    assign(m_workspacesLoadState, value, &TranscriptionSession::workspacesLoadStateChanged);
}

void TranscriptionSession::setClients(const QList<VeskClientOption>& value)
{
    assign(m_clients, value, &TranscriptionSession::clientsChanged);
}

void TranscriptionSession::setClientsLoadState(const LoadState& value)
{
    assign(m_clientsLoadState, value, &TranscriptionSession::clientsLoadStateChanged);
}

void TranscriptionSession::setSelectedWorkspacePickerID(const QString& value)
{
    assign(m_selectedWorkspacePickerID, value, &TranscriptionSession::selectedWorkspacePickerIDChanged);
}

void TranscriptionSession::setSelectedClientPickerID(const QString& value)
{
    assign(m_selectedClientPickerID, value, &TranscriptionSession::selectedClientPickerIDChanged);
}

void TranscriptionSession::setCalendarConnected(bool value)
{
    assign(m_calendarConnected, value, &TranscriptionSession::calendarConnectedChanged);
}

void TranscriptionSession::setCalendarClientMatchHint(const std::optional<QString>& value)
{
    assign(m_calendarClientMatchHint, value, &TranscriptionSession::calendarClientMatchHintChanged);
}

void TranscriptionSession::setCalendarSyncError(const std::optional<QString>& value)
{
    assign(m_calendarSyncError, value, &TranscriptionSession::calendarSyncErrorChanged);
}

void TranscriptionSession::setCurrentMeetingTitle(const std::optional<QString>& value)
{
    assign(m_calendar.currentMeetingTitle, value, &TranscriptionSession::currentMeetingTitleChanged);
}

void TranscriptionSession::setCurrentMeetingEnd(const std::optional<QDateTime>& value)
{
    assign(m_calendar.currentMeetingEnd, value, &TranscriptionSession::currentMeetingEndChanged);
}

void TranscriptionSession::setCurrentMeetingURL(const std::optional<QUrl>& value)
{
    assign(m_calendar.currentMeetingURL, value, &TranscriptionSession::currentMeetingURLChanged);
}

void TranscriptionSession::setNextMeetingTitle(const std::optional<QString>& value)
{
    assign(m_calendar.nextMeetingTitle, value, &TranscriptionSession::nextMeetingTitleChanged);
}

void TranscriptionSession::setNextMeetingStart(const std::optional<QDateTime>& value)
{
    assign(m_calendar.nextMeetingStart, value, &TranscriptionSession::nextMeetingStartChanged);
}

void TranscriptionSession::setNextMeetingURL(const std::optional<QUrl>& value)
{
    assign(m_calendar.nextMeetingURL, value, &TranscriptionSession::nextMeetingURLChanged);
}

void TranscriptionSession::setUpcomingMeetings(const QList<VeskCalendarEvent>& value)
{
    assign(m_calendar.upcomingMeetings, value, &TranscriptionSession::upcomingMeetingsChanged);
}

void TranscriptionSession::setViewingHistoryMeetingID(const std::optional<QString>& value)
{
    assign(m_viewingHistoryMeetingID, value, &TranscriptionSession::viewingHistoryMeetingIDChanged);
}

void TranscriptionSession::setPendingPrepEventKey(const std::optional<QString>& value)
{
    assign(m_pendingPrepEventKey, value, &TranscriptionSession::pendingPrepEventKeyChanged);
}

void TranscriptionSession::setShowCreateTaskSheet(bool value)
{
    assign(m_showCreateTaskSheet, value, &TranscriptionSession::showCreateTaskSheetChanged);
}

void TranscriptionSession::setTaskTitleDraft(const QString& value)
{
    assign(m_taskTitleDraft, value, &TranscriptionSession::taskTitleDraftChanged);
}

void TranscriptionSession::setTaskWorkspacePickerID(const QString& value)
{
    assign(m_taskWorkspacePickerID, value, &TranscriptionSession::taskWorkspacePickerIDChanged);
}

void TranscriptionSession::setTaskClientPickerID(const QString& value)
{
    assign(m_taskClientPickerID, value, &TranscriptionSession::taskClientPickerIDChanged);
}

void TranscriptionSession::setTaskClients(const QList<VeskClientOption>& value)
{
    assign(m_taskClients, value, &TranscriptionSession::taskClientsChanged);
}

void TranscriptionSession::setTaskClientsLoadState(const LoadState& value)
{
    assign(m_taskClientsLoadState, value, &TranscriptionSession::taskClientsLoadStateChanged);
}

void TranscriptionSession::setTaskHasDueDate(bool value)
{
    assign(m_taskHasDueDate, value, &TranscriptionSession::taskHasDueDateChanged);
}

void TranscriptionSession::setTaskDueDateDraft(const QDateTime& value)
{
    assign(m_taskDueDateDraft, value, &TranscriptionSession::taskDueDateDraftChanged);
}

void TranscriptionSession::setTaskPriorityDraft(const QString& value)
{
    assign(m_taskPriorityDraft, value, &TranscriptionSession::taskPriorityDraftChanged);
}

void TranscriptionSession::setTaskNotesDraft(const QString& value)
{
    assign(m_taskNotesDraft, value, &TranscriptionSession::taskNotesDraftChanged);
}

void TranscriptionSession::setTaskCreateState(const LoadState& value)
{
    assign(m_taskCreateState, value, &TranscriptionSession::taskCreateStateChanged);
}

void TranscriptionSession::setLastCreatedTaskDetailPath(const std::optional<QString>& value)
{
    assign(m_lastCreatedTaskDetailPath, value, &TranscriptionSession::lastCreatedTaskDetailPathChanged);
}

void TranscriptionSession::setTaskCreateMessage(const std::optional<StatusMessage>& value)
{
    assign(m_taskCreateMessage, value, &TranscriptionSession::taskCreateMessageChanged);
}

void TranscriptionSession::setEditingThemSpeakerIndex(const std::optional<qint64>& value)
{
    assign(m_editingThemSpeakerIndex, value, &TranscriptionSession::editingThemSpeakerIndexChanged);
}

void TranscriptionSession::setEditingThemSpeakerName(const QString& value)
{
    assign(m_editingThemSpeakerName, value, &TranscriptionSession::editingThemSpeakerNameChanged);
}

void TranscriptionSession::setEditingSpeakerContactChoice(const QString& value)
{
    assign(m_editingSpeakerContactChoice, value, &TranscriptionSession::editingSpeakerContactChoiceChanged);
}

}  // namespace vesk
