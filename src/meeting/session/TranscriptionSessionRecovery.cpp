#include "meeting/session/TranscriptionSession.h"

#include "audio/MixedAudioCaptureService.h"
#include "core/Logging.h"
#include "meeting/finishing/KeptAudioExpiry.h"
#include "meeting/transcript/AudioAwaitingLanguage.h"
#include "meeting/history/LargeLinesRead.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/transcript/SavedSpeakerLabels.h"
#include "meeting/transcript/TranscriptCoverage.h"
#include "meeting/transcript/TranscriptRows.h"
#include "speech/MeetingModelHealth.h"
#include "speech/speakers/ThemSpeakerRegistry.h"


namespace vesk {

namespace {

VESK_DEFINE_LOG(lcSessionRecovery, "TranscriptionSession")

// How long after a meeting's last change (its checkpoint's update, or its recording start if later) its files are
// kept and restored: 48 hours. Only the newest such meeting is restored; the others wait for a later start.
constexpr qint64 staleAfterSeconds = qint64(TranscriptPersistence::recoveryMaxAgeSeconds);

// Where the checkpoint's transcript reaches into its saved audio, given the lines of its segment file.
SavedAudioPositions transcribedPositions(const TranscriptCheckpoint& checkpoint,
                                         const QList<PersistedTranscriptSegment>& written)
{
    return TranscriptCoverage::restoredPositions(checkpoint.meTranscribedSamples, checkpoint.themTranscribedSamples,
                                                 written, checkpoint.savedAudioStartedAt);
}

// The meeting's history entry, where its lines are the very ones a restore of the checkpoint's files would show
// (`written`: the segment file's, else the checkpoint's); none otherwise.
std::optional<MeetingHistoryEntry> entryHoldingLinesOnDisk(const TranscriptCheckpoint& checkpoint,
                                                           const QList<PersistedTranscriptSegment>& written)
{
    std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(checkpoint.meetingID);
    if (!entry || entry->linesBehind)
        return std::nullopt;
    const std::optional<QList<PersistedTranscriptSegment>> held =
        MeetingHistoryStore::readSegmentsIfReadable(checkpoint.meetingID);
    if (!held || held->isEmpty())
        return std::nullopt;
    const QList<PersistedTranscriptSegment>& lines = written.isEmpty() ? checkpoint.segments : written;
    if (MeetingHistoryEntry::digestOfLines(*held) != MeetingHistoryEntry::digestOfLines(lines))
        return std::nullopt;
    return entry;
}

QList<PersistedTranscriptSegment> segmentLinesOf(const std::optional<TranscriptPersistence>& files)
{
    return files ? files->loadSegments() : QList<PersistedTranscriptSegment>();
}

// A synced meeting whose files hold nothing its sync did not send: its history entry is synced, its files hold the
// very lines its sync sent and the history holds them too, and no audio lies beyond what those lines were
// recognised from. Such files outlived the removal their sync began (the program ended between the history's write
// and the last file's removal), or, for a meeting whose audio awaits its language, are kept past the sync. An entry
// synced before the sent lines were kept says nothing of them: its files are restored.
bool holdsOnlySyncedLines(const TranscriptCheckpoint& checkpoint)
{
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(checkpoint.meetingID);
    const QList<PersistedTranscriptSegment> written = segmentLinesOf(files);
    const std::optional<MeetingHistoryEntry> entry = entryHoldingLinesOnDisk(checkpoint, written);
    if (!entry || !entry->synced || !entry->syncedLinesDigest)
        return false;
    const QList<PersistedTranscriptSegment>& lines = written.isEmpty() ? checkpoint.segments : written;
    if (MeetingHistoryEntry::digestOfLines(lines) != *entry->syncedLinesDigest)
        return false;
    if (!files)
        return true;
    // A stretch resumed after the sync and ended before its first line has audio the words do not hold: the meeting
    // is restored and that audio transcribed, as the catch-up of any interrupted meeting would judge it.
    const TranscriptCoverage::CatchUpPlan plan = TranscriptCoverage::planCatchUp(
        TranscriptPersistence::sampleCount(files->micPCMPath()), TranscriptPersistence::sampleCount(files->themPCMPath()),
        transcribedPositions(checkpoint, written), lines.size());
    return plan.kind == TranscriptCoverage::CatchUpKind::finalizeOnly;
}

// A meeting opened from the history and changed there (a speaker named), whose history entry took the change: it
// is listed as it stands, and its files stay for its retries. Killed before the history took it, it is restored.
bool isListedAsItStands(const TranscriptCheckpoint& checkpoint)
{
    if (!checkpoint.finished)
        return false;
    return entryHoldingLinesOnDisk(checkpoint, segmentLinesOf(TranscriptPersistence::create(checkpoint.meetingID)))
        .has_value();
}

// Marked finished, as "Done" leaves such a meeting: the next starts list it and leave it be.
void keepAsFinished(const TranscriptCheckpoint& checkpoint)
{
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(checkpoint.meetingID);
    if (!files)
        return;
    TranscriptCheckpoint finished = checkpoint;
    finished.finished = true;
    QString error;
    // Refused, it stays as it was; the next start judges it again, and removes nothing meanwhile.
    if (!files->writeCheckpoint(finished, &error))
        qCWarning(lcSessionRecovery, "Meeting %s: its checkpoint could not be marked finished: %s",
                  qUtf8Printable(checkpoint.meetingID), qUtf8Printable(error));
}

}  // namespace

void TranscriptionSession::recoverInterruptedMeeting()
{
    const Status::Kind kind = m_status.kind();
    const bool settled = kind == Status::Kind::idle || kind == Status::Kind::paused || kind == Status::Kind::error;
    if (!settled || !m_transcript->segments().isEmpty())
        return;
    // Kept audio whose time is over goes first, the history taking its newer lines before its files go.
    m_finisher->removeExpiredKeptAudio();
    // Older checkpoint sets go with their files here, but for those whose lines the history does not hold yet and
    // those of meetings whose audio awaits their language (finished or not), which go only by their own time, with
    // their lines saved first.
    // A set that goes takes to the history first what a restore of it would show and the history's lines lack (a
    // name its checkpoint alone holds); refused, the set stays for a later start.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto stillWanted = [this, &now](const TranscriptCheckpoint& older) {
        if (MeetingHistoryStore::awaitsImport(older) || older.audioAwaitsLanguage)
            return true;
        const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(older.meetingID);
        if (!files)
            return false;
        if (KeptAudioExpiry::historyTakesNewerLines(*files, older, now))
            return false;
        m_finisher->tellFilesKeptForHistory(older.title);
        return true;
    };
    const QList<TranscriptCheckpoint> found =
        TranscriptPersistence::scanCheckpoints(TranscriptPersistence::recoveryMaxAgeSeconds, now, stillWanted);
    for (const TranscriptCheckpoint& checkpoint : found) {
        // Its time over, it is still here only because its meeting is in use or the history refused its lines: its
        // files wait for a later removal that can save them first.
        if (checkpoint.audioAwaitsLanguage && !AudioAwaitingLanguage::isKept(checkpoint, now))
            continue;
        // A finished meeting whose audio awaits its language is listed in the history and left be, its files kept.
        if (AudioAwaitingLanguage::isKeptFinished(checkpoint) || isListedAsItStands(checkpoint))
            continue;
        const bool onlySyncedLines = holdsOnlySyncedLines(checkpoint);
        // Synced, then resumed or synced while recording, and ended before a pass chose its text: its files are
        // all its audio has for its language, so they are never taken for a removal cut short. With nothing beyond
        // what the sync sent it is finished as "Done" would have left it; otherwise it is caught up as any
        // interrupted meeting is.
        if (checkpoint.audioAwaitsLanguage && onlySyncedLines) {
            keepAsFinished(checkpoint);
            continue;
        }
        if (!onlySyncedLines) {
            restoreMeeting(checkpoint);
            return;
        }
        // The removal is finished; the meeting stays in the history, synced unless its files held more.
        if (!KeptAudioExpiry::remove(checkpoint, now))
            m_finisher->tellFilesKeptForHistory(checkpoint.title);
    }
}

void TranscriptionSession::restoreMeeting(const TranscriptCheckpoint& checkpoint)
{
    m_run->adopt(checkpoint.meetingID, TranscriptPersistence::create(checkpoint.meetingID));
    // A restored meeting's catch-up tries the meeting model once, as any meeting does.
    MeetingModelHealth::shared().allowLoad();
    const std::optional<TranscriptPersistence>& files = m_run->files();
    m_transcript->setSavedAudioStartedAt(checkpoint.savedAudioStartedAt);
    // The segment file is written at every commit, the checkpoint only now and then: the file is preferred, and
    // its lines say how far into the audio they reach, so nothing they hold is transcribed a second time.
    const QList<PersistedTranscriptSegment> lines = files ? files->loadSegments()
                                                          : QList<PersistedTranscriptSegment>();
    const QList<PersistedTranscriptSegment>& records = lines.isEmpty() ? checkpoint.segments : lines;
    QList<TranscriptSegment> restored = TranscriptRows::of(records);
    // Every line keeps the number it was shown with, so no number moves to another person. The names are the
    // checkpoint's where it holds them: a name given, changed or cleared after a speaker's lines were committed is
    // in its map and not in those lines. Without a map, the lines' own names stand.
    SavedSpeakerLabels::refill(restored, *m_meSpeakerRegistry, *m_themSpeakerRegistry);
    if (checkpoint.themSpeakerCustomNames)
        m_themSpeakerRegistry->decodeNameMap(*checkpoint.themSpeakerCustomNames);
    // The contacts chosen for them come back with the names; a file without links leaves the speakers unlinked.
    if (checkpoint.themSpeakerClientLinks)
        m_themSpeakerRegistry->decodeClientLinks(*checkpoint.themSpeakerClientLinks);
    m_transcript->setSegments(restored);
    m_transcript->registerAndRelabelSpeakers();
    m_transcript->coalesce();
    m_run->recognisedLanguage().restore(checkpoint.recognisedLanguage, restored.size());
    m_run->restoreLanguage(checkpoint.meetingLanguage, checkpoint.recognisedLanguage);

    m_run->setTitle(checkpoint.title);
    m_run->setRecordedAt(checkpoint.startedAt);
    // Interrupted while recording or finishing: it is caught up, and its audio still awaits its language if it did.
    m_run->setFinished(false);
    m_run->restoreAudioAwaitsLanguage(checkpoint.audioAwaitsLanguage);
    // The checkpoint can be up to a round old: the audio recorded after it counts too.
    m_run->resetClock(files ? files->restoredLength(checkpoint) : checkpoint.durationSeconds);
    // The date shown while it was recorded, which the user may have chosen; the day of this start without one.
    m_run->setMeetingDate(
        checkpoint.meetingDate.value_or(UpcomingMeetings::meetingDateString(QDateTime::currentDateTime())));
    setStatus(Status::idle());
    setSyncState(SyncState::idle());
    setHasSyncedThisTranscript(false);
    // Filed as it was while it was recorded, else as its history entry says, if it has one; the pickers hold the
    // choice made for another meeting.
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(checkpoint.meetingID);
    if (checkpoint.workspaceID)
        m_taskDraft->showSavedFiling(checkpoint.workspaceID, checkpoint.clientID);
    else
        m_taskDraft->showSavedFiling(entry ? entry->workspaceID : std::nullopt, entry ? entry->clientID : std::nullopt);
    m_run->setRestingPositions(transcribedPositions(checkpoint, lines));

    m_finisher->startRecoveryCatchUp(m_run->restingPositions());
}

void TranscriptionSession::discardStaleSession()
{
    const QDateTime reference = m_run->recordedAt().value_or(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    if (reference.secsTo(QDateTime::currentDateTimeUtc()) <= staleAfterSeconds)
        return;
    // A saved meeting the user opened from the history is not a left-over, however old it is: it stays on screen
    // with its files until the user leaves it.
    if (m_viewingHistoryMeetingID)
        return;
    switch (m_status.kind()) {
    case Status::Kind::paused:
        m_liveCapture->queueCaptureOperation([](MixedAudioCaptureService& capture) { return capture.stop(); });
        m_liveCapture->stopCheckpointLoop();
        setStatus(Status::idle());
        resetAfterMeeting();
        return;
    case Status::Kind::idle:
    case Status::Kind::error:
        if (!m_transcript->segments().isEmpty())
            resetAfterMeeting();
        return;
    case Status::Kind::loadingModel:
    case Status::Kind::recording:
    case Status::Kind::processing:
        return;
    }
}

void TranscriptionSession::resetAfterMeeting()
{
    const Status::Kind kind = m_status.kind();
    if (kind == Status::Kind::loadingModel || kind == Status::Kind::recording || kind == Status::Kind::processing)
        return;
    // A pass over the saved audio (recovery's, a re-transcription's) holds only its progress in memory: it ends,
    // and the history keeps the text that stands on disk, which the files deleted below held.
    restoreTextClearedForPass();
    cancelTranscriptWork();
    const std::optional<QString> leftNotice = leaveMeetingOnScreen();
    clearShownMeeting();
    m_taskDraft->setSelectedClientPickerID(QString());
    m_run->setProcessingStatusMessage(leftNotice);
    m_finisher->setIsRecoveringArchivedTranscript(false);
    // The next meeting finds its own sheet at its start.
    m_meetingPrep->setActiveMeetingPrep(std::nullopt);
    setStatus(Status::idle());
    m_finisher->reloadMeetingHistory();
}

bool TranscriptionSession::keepFinishedMeetingsAudio()
{
    // A meeting without lines is not listed, so nothing could reopen it to transcribe its audio again.
    if (!m_run->audioAwaitsLanguage() || !m_run->files() || m_transcript->segments().isEmpty())
        return false;
    // Left: the next start lists it rather than restoring it, whatever work of it was under way.
    m_run->setFinished(true);
    m_liveCapture->storeCheckpoint(m_run->recordedAt(), SavedAudioPositions{m_liveCapture->mePCMBaseSampleOffset(),
                                                                            m_liveCapture->themPCMBaseSampleOffset()});
    return true;
}

void TranscriptionSession::clearShownMeeting()
{
    // Left: a saved meeting whose lines are still being read does not open over what follows.
    m_largeLinesRead->drop();
    setViewingHistoryMeetingID(std::nullopt);
    m_transcript->setSegments({});
    m_coachReview->clear();
    m_run->setInterimText(QString());
    m_run->setTitle(QString());
    m_run->setRecordedAt(std::nullopt);
    m_run->resetClock();
    m_transcript->setSavedAudioStartedAt(std::nullopt);
    m_run->setRestingPositions({});
    setSyncState(SyncState::idle());
    setHasSyncedThisTranscript(false);
}

}  // namespace vesk
