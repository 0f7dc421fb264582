#include "meeting/session/TranscriptionSession.h"

#include "config/AppSettings.h"
#include "meeting/transcript/AudioAwaitingLanguage.h"
#include "meeting/account/ClientSuggestion.h"
#include "meeting/transcript/FinalTranscriptChoice.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/transcript/TranscriptSyncPayload.h"
#include "service/VeskRecorderAPI.h"

#include <QFileInfo>
#include <QPointer>

namespace vesk {

namespace {

// Whether the history's copy of a meeting holds `lines` (MeetingHistoryEntry::digestOfLines): the lines its entry
// was written with and its lines file both. An entry written before the lines were kept is judged by its file.
bool historyHoldsLines(const MeetingHistoryEntry& stored, const QString& lines)
{
    if (stored.textLinesDigest && *stored.textLinesDigest != lines)
        return false;
    // A copy the disk refused is behind the lines its entry was written with, which alone say what it stands for.
    if (stored.linesBehind)
        return stored.textLinesDigest.has_value();
    const std::optional<QList<PersistedTranscriptSegment>> held = MeetingHistoryStore::readSegmentsIfReadable(stored.id);
    return held && MeetingHistoryEntry::digestOfLines(*held) == lines;
}

}  // namespace

void TranscriptionSession::suggestClientFromCalendar()
{
    // A saved meeting keeps the filing it was saved with, none included.
    if (m_taskDraft->showsSavedFiling() || TaskDraft::trimmedPickerID(m_taskDraft->selectedClientPickerID()))
        return;
    const auto workspace = m_taskDraft->workspaceForPickerID(m_taskDraft->selectedWorkspacePickerID());
    if (!workspace || !TaskDraft::workspaceTakesClients(*workspace) || m_taskDraft->clients().isEmpty())
        return;
    ClientSuggestionInput input;
    input.clients = m_taskDraft->clients();
    input.calendarUserEmail = m_calendarFeed->calendarUserEmail();
    input.attendees = m_calendarFeed->calendarAttendees();
    input.transcriptTitle = m_run->title();
    input.currentMeetingTitle = m_calendarFeed->currentMeetingTitle();
    input.nextMeetingTitle = m_calendarFeed->nextMeetingTitle();
    input.recentClientIDs = AppSettings::recentClientIDs(workspace->id);
    const auto suggestion = ClientSuggestions::suggest(input);
    if (!suggestion)
        return;
    m_taskDraft->setSelectedClientPickerID(suggestion->clientID);
    m_taskDraft->setCalendarClientMatchHint(suggestion->hint);
    if (suggestion->recordAsRecent)
        AppSettings::recordRecentClient(workspace->id, suggestion->clientID);
}

QCoro::Task<> TranscriptionSession::syncTranscript(bool force)
{
    QPointer<TranscriptionSession> self(this);
    if (isRecording())
        stopMeeting();
    if (!canSync())
        co_return;
    if (m_hasSyncedThisTranscript && !force)
        co_return;

    // From here the sync counts as running, so a second request is refused while this one waits.
    const SyncState before = m_syncState;
    const std::optional<QString> meetingID = m_run->id();
    // A sync left waiting while the user moved to another meeting and back, and pressed Sync again there, finds
    // the same meeting syncing, but under the newer attempt: only the newest attempt sends.
    const quint64 thisAttempt = m_syncSettlements->beginAttempt();
    setSyncState(m_finisher->runningFinishingWork() ? SyncState::waitingForTranscript() : SyncState::syncing());
    const auto stillThisSync = [&] {
        return m_syncSettlements->isNewestAttempt(thisAttempt) && m_run->id() == meetingID
               && m_syncState.kind() == SyncState::Kind::syncing;
    };
    VeskRecorderAPI& api = VeskRecorderAPI::shared();
    const auto credentials = co_await api.apiCredentials();
    if (!self || !stillThisSync())
        co_return;
    if (!credentials) {
        setSyncState(SyncState::failed(MeetingTexts::noAPIToken));
        co_return;
    }
    if (m_finisher->runningFinishingWork()) {
        // Sending while finishing still rebuilds the transcript would send it half-built and delete the audio
        // under the running pass: the sync waits for that work and sends the transcript it leaves.
        setSyncState(SyncState::waitingForTranscript());
        co_await m_finisher->finishingWorkEnded();
        if (!self || !stillThisSync())
            co_return;
    }
    // The work waited for (here, or while the keyring answered) may have emptied the transcript or changed the
    // choices.
    if (m_syncState.waitsForTranscript() && (!syncHasWhatItNeeds() || (m_hasSyncedThisTranscript && !force))) {
        setSyncState(before);
        co_return;
    }
    // The request goes out below: the bar tells of the upload, whatever was waited for before.
    setSyncState(SyncState::syncing());
    // No suspension from here to the request: the body is the transcript of this moment.
    const auto workspace = m_taskDraft->workspaceForPickerID(m_taskDraft->selectedWorkspacePickerID());
    if (!workspace) {
        setSyncState(SyncState::failed(TranscriptSyncPayload::noWorkspaceSentence));
        co_return;
    }
    AppSettings::setLastWorkspaceID(workspace->id);
    if (const auto client = TaskDraft::trimmedPickerID(m_taskDraft->selectedClientPickerID()))
        AppSettings::recordRecentClient(workspace->id, *client);
    m_transcript->registerAndRelabelSpeakers();

    TranscriptSyncInput input;
    input.segments = m_transcript->segments();
    input.transcriptTitle = m_run->title();
    input.sessionRecordedAt = m_run->recordedAt();
    if (m_run->recordedAt() || m_run->accumulatedSeconds() > 0 || m_run->hasOpenStretch())
        input.durationSeconds = durationSeconds();
    input.meetingDate = m_run->meetingDate();
    input.selectedClientPickerID = m_taskDraft->selectedClientPickerID();
    input.workspaceID = workspace->id;
    const VeskSyncPayload payload = TranscriptSyncPayload::build(input, *m_meSpeakerRegistry, *m_themSpeakerRegistry);

    // What the request captured when it was sent: its answer applies in full only to that meeting and that
    // transcript work.
    SyncAttempt attempt;
    attempt.meetingID = m_run->id();
    attempt.generation = m_run->generation();
    attempt.persistence = m_run->files();
    attempt.history = historySnapshot();

    SyncSettlements::OutMark out(*m_syncSettlements,
                                 attempt.meetingID ? attempt.meetingID : attempt.history.viewingHistoryMeetingID,
                                 SyncSettlements::SyncOut{thisAttempt, m_taskDraft->selectedWorkspacePickerID(),
                                                          m_taskDraft->selectedClientPickerID()});
    std::optional<VeskSyncResponse> response;
    std::exception_ptr failure;
    try {
        // The task is built on its own (the await rule, core/Async.h).
        QCoro::Task<VeskSyncResponse> sending = api.syncTranscript(payload, credentials->baseURL, credentials->token);
        response = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    out.end();
    QCoro::Task<> applying = handleSyncResult(std::move(attempt), std::move(response), failure);
    co_await applying;
}

void TranscriptionSession::applySyncFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VeskRecorderError& error) {
        if (error.kind() == VeskRecorderError::Kind::usageLimit && error.usage())
            m_account->setUsageSummary(error.usage());
        setSyncState(SyncState::failed(error.description()));
    } catch (const Error& error) {
        setSyncState(SyncState::failed(error.description()));
    } catch (const std::exception& error) {
        setSyncState(SyncState::failed(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        setSyncState(SyncState::failed(TranscriptSyncPayload::unknownFailureSentence));
    }
}

QCoro::Task<> TranscriptionSession::handleSyncResult(SyncAttempt attempt, std::optional<VeskSyncResponse> response,
                                                     std::exception_ptr failure)
{
    const bool sameMeeting = m_run->id() == attempt.meetingID;
    const bool current = sameMeeting && m_run->generation() == attempt.generation;
    if (!response) {
        // A late failure still ends the "syncing" of its own meeting; another meeting's state is not touched.
        if (current || (sameMeeting && m_syncState.kind() == SyncState::Kind::syncing))
            applySyncFailure(failure);
        co_return;
    }
    const SyncState success = SyncState::success(response->id, response->detail_path);
    const SentLines sent = SentLines::of(PersistedTranscriptSegment::fromSegments(attempt.history.segments));
    const bool workOnIt = sameMeeting && m_syncSettlements->meetingWorkRuns();
    // The meeting's lines as they stand: while a pass rebuilds them, the text that stands in their place.
    const bool showsWhatWasSent =
        MeetingHistoryEntry::digestOfLines(PersistedTranscriptSegment::fromSegments(m_transcript->textForDisk()))
        == sent.lines;
    if (current && !workOnIt && showsWhatWasSent) {
        setSyncState(success);
        setHasSyncedThisTranscript(true);
        // The meeting is the run's: whether its audio awaits its language is the run's to say.
        if (m_finisher->saveSyncedHistoryEntry(sent, response->detail_path) && !m_run->audioAwaitsLanguage())
            dropFilesAfterSync();
        if (m_viewingHistoryMeetingID)
            m_run->adoptID(*m_viewingHistoryMeetingID);
        if (const std::optional<QString> shown = shownMeetingID())
            m_syncSettlements->keepSyncedRecord({*shown, sent.lines, success});
        markRecordingEnded();
        QPointer<TranscriptionSession> self(this);
        co_await m_account->refreshUsage();
        if (!self)
            co_return;
        m_finisher->reloadMeetingHistory();
        co_return;
    }
    // The session has moved on (another meeting, the same one left and opened again, new transcript work on it), or
    // the meeting's lines changed while the request was out: the synced meeting's history entry records the sync,
    // and its files go only once no work of the session can still be changing them, and only while they, the
    // history and the screen hold the lines that were sent.
    const std::optional<QString> syncedID =
        attempt.meetingID ? attempt.meetingID : attempt.history.viewingHistoryMeetingID;
    const std::optional<MeetingHistoryEntry> stored =
        syncedID ? MeetingHistoryStore::entry(*syncedID) : std::optional<MeetingHistoryEntry>();
    // Other lines since the request left (a resume's lines, a pass's choice, a speaker renamed), saved or on screen:
    // the entry keeps the lines it has, not synced. Written over with the lines sent, it would stand as the
    // meeting's whole copy, and leaving the meeting would delete the files that hold the newer lines.
    const bool otherLines = (stored && !historyHoldsLines(*stored, sent.lines)) || (sameMeeting && !showsWhatWasSent);
    std::optional<MeetingHistoryRecorder::SavedHistoryEntry> saved;
    if (otherLines && stored)
        MeetingHistoryRecorder::recordSync(*stored, sent, response->detail_path);
    else if (!otherLines && syncedID)
        saved = MeetingHistoryRecorder::saveSynced(attempt.history, sent, response->detail_path);
    if (saved)
        m_finisher->noteHistorySave(saved->meetingID, saved->written);
    // The meeting's files stay as its only copy on this computer where the history refused its own. An entry kept
    // with other lines is not synced, so settling keeps its files in any case, and saves the lines on screen.
    const bool historyHoldsIt = attempt.history.segments.isEmpty() || otherLines || (saved && saved->written);
    if (sameMeeting) {
        // The record holds the lines sent: other lines on screen are told, and Sync is offered for them.
        if (syncedID)
            m_syncSettlements->keepSyncedRecord({*syncedID, sent.lines, success});
        setSyncState(otherLines ? SyncState::syncedBeforeChanges() : success);
        setHasSyncedThisTranscript(!otherLines);
    }
    m_finisher->reloadMeetingHistory();
    if (!syncedID || !historyHoldsIt)
        co_return;
    m_syncSettlements->hold(*syncedID, sent.lines);
}

void TranscriptionSession::settleSyncedMeeting(const QString& meetingID, const QString& sentLines)
{
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(meetingID);
    if (!files)
        return;
    QList<PersistedTranscriptSegment> onDisk = files->loadSegments();
    if (onDisk.isEmpty())
        if (const std::optional<TranscriptCheckpoint> checkpoint = files->loadCheckpoint())
            onDisk = checkpoint->segments;
    const bool shown = m_run->id() == meetingID;
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(meetingID);
    const bool filesHoldIt = onDisk.isEmpty() || MeetingHistoryEntry::digestOfLines(onDisk) == sentLines;
    const bool screenHoldsIt =
        !shown
        || MeetingHistoryEntry::digestOfLines(PersistedTranscriptSegment::fromSegments(m_transcript->textForDisk()))
               == sentLines;
    const bool synced = entry && entry->synced && entry->syncedLinesDigest == sentLines
                        && historyHoldsLines(*entry, sentLines);
    if (filesHoldIt && screenHoldsIt && synced && m_finisher->historyHoldsTranscriptOf(meetingID)) {
        if (syncKeepsFilesOf(meetingID))
            return;
        if (shown) {
            dropFilesAfterSync();
            // Nothing is recorded into a meeting whose files are gone.
            if (m_status.kind() == Status::Kind::paused)
                markRecordingEnded();
        }
        files->deleteTranscriptFiles();
        return;
    }
    if (!shown)
        return;
    // Its lines changed after the sync (a pass chose another text, a resume added lines, a speaker was renamed):
    // the record holds other lines, so the meeting is not synced and its files stay for the next Sync.
    const bool linesChanged = !filesHoldIt || !screenHoldsIt || !entry || !historyHoldsLines(*entry, sentLines);
    setHasSyncedThisTranscript(false);
    setSyncState(linesChanged ? SyncState::syncedBeforeChanges() : SyncState::idle());
    m_finisher->saveMeetingHistoryEntry(false, std::nullopt);
}

std::optional<QString> TranscriptionSession::shownMeetingID() const
{
    return m_run->id() ? m_run->id() : m_viewingHistoryMeetingID;
}

void TranscriptionSession::followSyncedRecord()
{
    // A sync under way is judged by its own answer; a meeting being cleared from the screen has no lines to weigh.
    const std::optional<SyncSettlements::SyncedRecord> record = m_syncSettlements->syncedRecord();
    if (!record || m_syncState.kind() == SyncState::Kind::syncing || m_transcript->textForDisk().isEmpty()
        || shownMeetingID() != record->meetingID)
        return;
    const bool holdsRecord = m_syncSettlements->digestOfLinesShown(*m_transcript) == record->lines;
    if (!holdsRecord) {
        setHasSyncedThisTranscript(false);
        // A failed Sync keeps telling why it failed.
        if (m_syncState.kind() != SyncState::Kind::failed)
            setSyncState(SyncState::syncedBeforeChanges());
    } else if (m_syncState.isSyncedBeforeChanges()) {
        // The changes undone (a rename taken back): the record holds the lines on screen again.
        setSyncState(record->shown);
        setHasSyncedThisTranscript(true);
    }
}

bool TranscriptionSession::syncKeepsFilesOf(const QString& meetingID) const
{
    if (m_run->id() == meetingID)
        return m_run->audioAwaitsLanguage();
    return AudioAwaitingLanguage::filesAwait(meetingID);
}

void TranscriptionSession::dropFilesAfterSync()
{
    m_run->deleteFiles();
    // A status line that promised the audio was kept for a retry would promise what is gone.
    m_run->setProcessingStatusMessage(FinalTranscriptChoice::withoutKeptAudio(m_run->processingStatusMessage()));
}

}  // namespace vesk
