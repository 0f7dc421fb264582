#include "meeting/session/TranscriptionSession.h"

#include "meeting/history/LargeLinesRead.h"
#include "meeting/history/PreparedWeighedWords.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/transcript/SavedSpeakerLabels.h"
#include "meeting/transcript/TranscriptCoverage.h"
#include "meeting/transcript/TranscriptRows.h"
#include "speech/MeetingModelHealth.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>


namespace vesk {

void TranscriptionSession::openHistoryMeeting(const MeetingHistoryEntry& entry)
{
    // A second click on a meeting whose lines are being read waits for the same read.
    if (m_status.isBusy() || m_largeLinesRead->isReading(entry.id))
        return;
    // A newer opening: what an earlier one is reading comes to nothing.
    m_largeLinesRead->drop();
    if (!LargeLinesRead::isLarge(entry.id)) {
        showHistoryMeeting(entry, MeetingHistoryStore::readSegmentsIfReadable(entry.id));
        return;
    }
    // Read on the GUI thread, such a file would hold the window for seconds; the meeting on screen stays meanwhile.
    [](QPointer<TranscriptionSession> self, MeetingHistoryEntry opened) -> QCoro::Task<> {
        QCoro::Task<std::optional<MeetingHistoryStore::StampedLines>> reading =
            self->m_largeLinesRead->read(opened.id);
        const std::optional<MeetingHistoryStore::StampedLines> read = co_await reading;
        if (self && read && !self->m_status.isBusy())
            self->showHistoryMeeting(opened, read->lines);
    }(this, entry);
}

void TranscriptionSession::showHistoryMeeting(const MeetingHistoryEntry& entry,
                                              const std::optional<QList<PersistedTranscriptSegment>>& read)
{
    // A pass over the saved audio under way (recovery's, a re-transcription's) has removed some of the transcript:
    // it ends, and the meeting is saved with the text that stands on disk.
    restoreTextClearedForPass();
    cancelTranscriptWork();
    // Opened from its own entry, the meeting on screen stays: only its text is saved as it stands.
    const bool reopensShownMeeting = m_viewingHistoryMeetingID == entry.id || m_run->id() == entry.id;
    if (reopensShownMeeting && !m_viewingHistoryMeetingID && !m_transcript->segments().isEmpty())
        m_finisher->saveMeetingHistoryEntry(m_hasSyncedThisTranscript, std::nullopt);

    // A file that is there but could not be read this time keeps its entry: nothing opens, nothing is lost.
    if (!read)
        return;
    if (read->isEmpty()) {
        // Lines that are there but none of which this version reads (damaged on disk, or written by a later
        // version) are kept beside the history; the entry goes as one without lines does, and the screen stays.
        if (MeetingHistoryStore::holdsUnreadableLines(entry.id)) {
            const std::optional<QString> kept = MeetingHistoryStore::setAsideUnreadable(entry.id);
            // Where they cannot be moved aside, nothing is removed.
            if (!kept)
                return;
            const QFileInfo keptFile(*kept);
            m_run->setProcessingStatusMessage(MeetingTexts::unreadableMeetingKept(
                entry.title, QDir::toNativeSeparators(keptFile.absolutePath()), keptFile.fileName()));
        }
        MeetingHistoryStore::deleteEntry(entry.id);
        m_finisher->reloadMeetingHistory();
        return;
    }

    // Another meeting opened leaves the one on screen as "Done" does; the status line then says only what became of
    // it (a change lost, its files kept for the history's refusal).
    const std::optional<QString> leftNotice = reopensShownMeeting ? std::nullopt : leaveMeetingOnScreen();
    // A review belongs to the transcript it was written for: the meeting on screen changes, so its review goes
    // before the new transcript is shown, and the panel shows the new meeting's review being written instead.
    m_coachReview->clear();
    setViewingHistoryMeetingID(entry.id);
    std::optional<TranscriptPersistence> files = TranscriptPersistence::create(entry.id);
    const std::optional<TranscriptCheckpoint> checkpoint =
        files ? files->loadCheckpoint() : std::optional<TranscriptCheckpoint>();
    // A history copy behind the meeting's files (a re-transcription whose lines the disk refused) would be synced or
    // saved from here in place of the text the files hold, which then go: the files' text is shown.
    QList<PersistedTranscriptSegment> lines = *read;
    const bool historyHoldsIt = m_finisher->historyHoldsTranscriptOf(entry.id);
    if (files && !historyHoldsIt) {
        QList<PersistedTranscriptSegment> held = files->loadSegments();
        if (held.isEmpty() && checkpoint)
            held = checkpoint->segments;
        if (!held.isEmpty())
            lines = held;
    }
    const bool hasAudio = files && files->hasAudioOnDisk();
    // Without audio the files matter only while they hold text the history lacks: a sync then deletes them as it
    // does any synced meeting's, so the next start neither restores nor lists the meeting again.
    if (!hasAudio && historyHoldsIt)
        files.reset();
    // The audio left on disk may hold only the meeting's last stretches; its checkpoint says since when.
    m_transcript->setSavedAudioStartedAt(hasAudio && checkpoint ? checkpoint->savedAudioStartedAt
                                                                : std::optional<QDateTime>());
    m_run->adopt(entry.id, std::move(files));
    m_run->setOpenedFromHistory(true);
    // Opened again, a meeting may try the meeting model once more (for "Retry transcription").
    MeetingModelHealth::shared().allowLoad();
    // An entry saved before the history kept the language has the checkpoint's, where the files are still there.
    const std::optional<QString> recognised = entry.recognisedLanguage ? entry.recognisedLanguage
                                              : checkpoint              ? checkpoint->recognisedLanguage
                                                                        : std::nullopt;
    m_run->recognisedLanguage().restore(recognised, lines.size());
    m_run->restoreLanguage(entry.meetingLanguage.isKept() ? entry.meetingLanguage
                           : checkpoint                   ? checkpoint->meetingLanguage
                                                          : KeptMeetingLanguage(),
                           recognised);
    // Where its transcript reaches into the audio left, so that files written again for it (a speaker named) say
    // so, as the meeting's last checkpoint did.
    m_run->setRestingPositions(hasAudio && checkpoint
                                   ? TranscriptCoverage::restoredPositions(
                                         checkpoint->meTranscribedSamples, checkpoint->themTranscribedSamples,
                                         lines, checkpoint->savedAudioStartedAt)
                                   : SavedAudioPositions{});

    QList<TranscriptSegment> segments = TranscriptRows::of(lines);
    // The record of the meeting left is not this one's; this one's is set below, once its lines are on screen.
    m_syncSettlements->forgetSyncedRecord();
    // Every line keeps the label it was saved with: the registries take the speakers' names and numbers from the
    // lines before they are shown, so relabelling (here, at a rename, at a Sync) writes them as they stand.
    SavedSpeakerLabels::refill(segments, *m_meSpeakerRegistry, *m_themSpeakerRegistry);
    // Where the files are newer than the history's copy (their checkpoint written after the entry, or the copy
    // behind them), a name or contact given since is in the checkpoint's map alone: it is shown, so every file
    // written from here keeps it, and leaving hands it to the history before the files go.
    if (checkpoint && (!historyHoldsIt || checkpoint->updatedAt > entry.updatedAt)) {
        if (checkpoint->themSpeakerCustomNames)
            m_themSpeakerRegistry->decodeNameMap(*checkpoint->themSpeakerCustomNames);
        if (checkpoint->themSpeakerClientLinks)
            m_themSpeakerRegistry->decodeClientLinks(*checkpoint->themSpeakerClientLinks);
    }
    m_transcript->setSegments(segments);
    m_transcript->registerAndRelabelSpeakers();
    m_transcript->prepareWrittenText();
    m_transcript->prepareOwnRows();
    m_preparedWeighedWords->prepare(m_transcript->textForDisk());

    m_run->setTitle(entry.title);
    m_run->setRecordedAt(entry.startedAt);
    m_run->resetClock(entry.durationSeconds);
    // A listed meeting's finishing is over; its audio, where it is still there, may await its language.
    m_run->setFinished(true);
    m_run->restoreAudioAwaitsLanguage(
        hasAudio && (entry.audioAwaitsLanguage || (checkpoint && checkpoint->audioAwaitsLanguage)));
    m_run->setInterimText(QString());
    // The status line spoke of the meeting left (its pass's progress, how its finishing ended), as "Done" clears it.
    m_run->setProcessingStatusMessage(leftNotice);
    m_run->setSystemAudioNotice(std::nullopt);
    setStatus(Status::idle());
    // Synced only while the lines shown are the ones its record holds: an entry left behind its lines (a write cut
    // short or refused) may still say synced over other lines. The saved form of every line is built only for an
    // entry that has a record to compare: a long meeting never synced opens without it.
    std::optional<QList<PersistedTranscriptSegment>> shownLines;
    const auto shown = [&]() -> const QList<PersistedTranscriptSegment>& {
        if (!shownLines)
            shownLines = PersistedTranscriptSegment::fromSegments(m_transcript->segments());
        return *shownLines;
    };
    const bool synced = entry.synced && entry.syncedRecordHolds(shown());
    setHasSyncedThisTranscript(synced);
    // A sync of it whose request is out shows as such until its answer comes (and is shown here).
    const std::optional<SyncSettlements::SyncOut> out = m_syncSettlements->syncOut(entry.id);
    const SyncState recordShown =
        entry.detailPath ? SyncState::success(entry.id, entry.detailPath) : SyncState::idle();
    // A record made of other lines than the ones shown (a speaker renamed, lines added after its sync) is told.
    const bool syncedBeforeChanges =
        !synced
        && (entry.synced
            || (entry.syncedLinesDigest && *entry.syncedLinesDigest != MeetingHistoryEntry::digestOfLines(shown())));
    if (out)
        setSyncState(SyncState::syncing());
    else if (synced)
        setSyncState(recordShown);
    else
        setSyncState(syncedBeforeChanges ? SyncState::syncedBeforeChanges() : SyncState::idle());
    if (entry.syncedLinesDigest)
        m_syncSettlements->keepSyncedRecord({entry.id, *entry.syncedLinesDigest, recordShown});
    m_taskDraft->showSavedFiling(entry.workspaceID, entry.clientID);
    // The sync out files the meeting where it was chosen when it was sent, which the entry may not know yet.
    if (out) {
        m_taskDraft->setSelectedWorkspacePickerID(out->workspacePickerID);
        m_taskDraft->setSelectedClientPickerID(out->clientPickerID);
    }
    m_run->setMeetingDate(UpcomingMeetings::meetingDateString(entry.startedAt));
    m_finisher->reloadMeetingHistory();
    // The review of the opened meeting is always produced again.
    m_coachReview->startMeetingCoachRecap(true);
}

void TranscriptionSession::saveRenameOfSavedMeeting()
{
    // While a pass over the saved audio runs (a Retry's, recovery's), the name is written at once over the text that
    // stands on disk, the one leaving or a kill keeps, never over the pass's progress; the pass's chosen text takes
    // the names as they stand when it ends.
    const bool passRuns = m_transcript->standingText().has_value();
    if (passRuns)
        m_transcript->nameStandingSpeakers(m_themSpeakerRegistry->customNames());
    if ((!m_viewingHistoryMeetingID && !passRuns) || m_status.isBusy() || m_transcript->textForDisk().isEmpty())
        return;
    // A catch-up adding its lines to the transcript saves them with the names as they stand then.
    if (!passRuns && m_finisher->isRecoveringArchivedTranscript())
        return;
    // An entry synced before the lines its sync sent were kept cannot tell whether the record holds the lines now
    // shown: a rename makes it not synced, as any change does.
    const bool recordKnown = m_syncSettlements->syncedRecord()
                             && m_syncSettlements->syncedRecord()->meetingID == m_viewingHistoryMeetingID;
    if (m_viewingHistoryMeetingID && m_hasSyncedThisTranscript && !recordKnown
        && m_syncState.kind() != SyncState::Kind::syncing) {
        setHasSyncedThisTranscript(false);
        setSyncState(SyncState::syncedBeforeChanges());
    }
    // The lines' text and the digest of their words worked out at the opening serve the first save as what a save
    // wrote serves the next.
    m_transcript->useWrittenTextPrepared();
    m_preparedWeighedWords->useIfReady();
    // The meeting's own files first, whole (the checkpoint, then the segment file): a kill before the history's
    // copy is written leaves them to restore the names, and the restore then saves them to the history.
    const bool filesKeepIt = m_run->files() && m_liveCapture->storeTranscriptInOrder();
    const bool historyKeepsIt = m_viewingHistoryMeetingID
                                    ? m_finisher->saveShownHistoryEntry(m_hasSyncedThisTranscript)
                                    : m_finisher->saveMeetingHistoryEntry(m_hasSyncedThisTranscript, std::nullopt);
    // Judged by what the writes returned: a meeting whose files are gone keeps a refused rename nowhere.
    m_run->setUnsavedChange(!filesKeepIt && !historyKeepsIt);
    m_finisher->reloadMeetingHistory();
}

void TranscriptionSession::deleteHistoryMeeting(const QString& id)
{
    m_largeLinesRead->dropFor(id);
    // The meeting being recorded or just finished owns its files until it is left or discarded.
    const bool isCurrentMeeting = m_run->id() == id && !m_viewingHistoryMeetingID;
    if (m_viewingHistoryMeetingID == id) {
        clearShownMeeting();
        m_run->forget();
    }
    // An unsynced meeting still has its checkpoint, which the next launch would list again: the files go too.
    if (!isCurrentMeeting)
        if (const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(id))
            files->deleteTranscriptFiles();
    MeetingHistoryStore::deleteEntry(id);
    m_finisher->reloadMeetingHistory();
}

void TranscriptionSession::discardMeeting()
{
    if (isRecording())
        stopMeeting();
    const std::optional<QString> discarded = m_run->id() ? m_run->id() : m_viewingHistoryMeetingID;
    m_finisher->cancelDrain();
    cancelTranscriptWork();
    m_finisher->dropDrain();

    m_run->setProcessingStatusMessage(std::nullopt);
    m_finisher->setIsRecoveringArchivedTranscript(false);
    setStatus(Status::idle());
    clearShownMeeting();
    m_taskDraft->setSelectedClientPickerID(QString());

    m_run->deleteFiles();
    m_run->forget();
    if (discarded)
        MeetingHistoryStore::deleteEntry(*discarded);
    m_meetingPrep->setActiveMeetingPrep(std::nullopt);
    m_finisher->reloadMeetingHistory();
}

}  // namespace vesk
