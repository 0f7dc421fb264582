#include "meeting/live/LiveCapture.h"

#include "core/Logging.h"
#include "meeting/live/ChunkCommitter.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/account/TaskDraft.h"
#include "meeting/transcript/Transcript.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <algorithm>

namespace vesk {

namespace {

VESK_DEFINE_LOG(lcMeetingFiles, "TranscriptionSession")

// The names and contacts a checkpoint keeps: the registry's, and while a pass runs, those of the standing text's
// speakers the registry let go meanwhile (a labelling of the pass's text gave them no voice), whose lines that text,
// the one written, still holds.
std::pair<QMap<qint64, QString>, QMap<qint64, QString>> namesToKeep(const std::optional<Transcript::StandingText>& standing,
                                                                    const ThemSpeakerRegistry& registry)
{
    QMap<qint64, QString> names = registry.customNames();
    QMap<qint64, QString> links = registry.linkedClientIDs();
    if (standing)
        for (auto it = standing->namings.cbegin(); it != standing->namings.cend(); ++it) {
            if (it->name.isEmpty() || registry.sessionCentroids().contains(it.key()))
                continue;
            names.insert(it.key(), it->name);
            if (it->clientID)
                links.insert(it.key(), *it->clientID);
        }
    return {names, links};
}

// Where the transcript reaches: the live recognisers' positions from their stretch's start in the files, else
// what is settled; a remote result still being labelled holds its stream back.
SavedAudioPositions positionsOf(SavedAudioPositions settled, const WhisperStreamProcessor* me,
                                const WhisperStreamProcessor* them, SavedAudioPositions bases,
                                const QMap<quint64, qint64>& uncommittedThem)
{
    SavedAudioPositions positions = settled;
    if (me)
        positions.me = bases.me + me->transcribedPosition();
    if (them)
        positions.them = bases.them + them->transcribedPosition();
    for (const qint64 held : uncommittedThem)
        positions.them = std::min(positions.them, held);
    return positions;
}

}  // namespace

void LiveCapture::startCheckpointLoop()
{
    restartLoopTask(m_checkpointTask, &LiveCapture::runCheckpointLoop);
}

void LiveCapture::stopCheckpointLoop()
{
    if (m_checkpointTask)
        m_checkpointTask->cancel();
    m_checkpointTask.reset();
}

QCoro::Task<> LiveCapture::runCheckpointLoop(QPointer<LiveCapture> self, CancellationToken token)
{
    // The first round writes at once: a meeting interrupted in its first minute is found again too.
    bool firstRound = true;
    while (!token.isCancelled()) {
        if (!firstRound) {
            if (!self)
                co_return;
            const Clock::Duration pause = self->m_checkpointInterval;
            // A cancelled sleep ends early; the round goes on all the same.
            co_await sleepFor(pause, token);
        }
        firstRound = false;
        if (!self || !self->m_status.isCapturing())
            co_return;
        self->writeCheckpointSoon();
        if (token.isCancelled())
            co_return;
    }
}

void LiveCapture::writeCheckpointSoon()
{
    if (!m_run.recordedAt())
        return;
    [](QPointer<LiveCapture> self, std::optional<QDateTime> startedAt, qint64 meBase,
       qint64 themBase) -> QCoro::Task<> {
        if (self)
            co_await self->writeCheckpoint(startedAt, meBase, themBase);
    }(this, m_run.recordedAt(), m_mePCMBaseSampleOffset, m_themPCMBaseSampleOffset);
}

QCoro::Task<> LiveCapture::writeCheckpoint(std::optional<QDateTime> startedAt, qint64 meBaseOffset,
                                           qint64 themBaseOffset)
{
    storeCheckpoint(startedAt, SavedAudioPositions{meBaseOffset, themBaseOffset});
    co_return;
}

bool LiveCapture::storeCheckpoint(const std::optional<QDateTime>& startedAt, SavedAudioPositions baseOffsets)
{
    // A checkpoint beside a segment file that still holds another text would restore that text with this one's
    // positions: until the transcript is on disk whole, the ordered write is what is tried again.
    const std::optional<TranscriptPersistence>& files = m_run.files();
    if (files && m_meetingWithTextBehind == files->meetingID())
        return storeTranscriptInOrder();
    // A failed write leaves the previous checkpoint in place.
    return writeCheckpointFile(startedAt, baseOffsets);
}

bool LiveCapture::writeCheckpointFile(const std::optional<QDateTime>& startedAt, SavedAudioPositions baseOffsets,
                                      QString* error, const TextForFiles* given)
{
    // The recognisers live on this thread here, so their positions are read without a suspension.
    const std::optional<Transcript::StandingText>& standing = m_transcript->standingText();
    const SavedAudioPositions positions =
        standing ? standing->reached
                 : positionsOf(m_run.restingPositions(), m_meProcessor.get(), m_themProcessor.get(), baseOffsets,
                               m_committer.remoteChunksUnderWay());
    const std::optional<TranscriptPersistence>& persistence = m_run.files();
    if (!persistence || !startedAt)
        return true;
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = persistence->meetingID();
    checkpoint.startedAt = *startedAt;
    const bool capturing = m_status.isCapturing();
    checkpoint.durationSeconds = std::max(m_run.activeSeconds(capturing, QDateTime::currentDateTimeUtc()), 0.0);
    // Read with the clock above, so that a restore after a kill can add what the files gained after this write.
    if (capturing) {
        checkpoint.meSavedSamples = TranscriptPersistence::sampleCount(persistence->micPCMPath());
        checkpoint.themSavedSamples = TranscriptPersistence::sampleCount(persistence->themPCMPath());
    }
    checkpoint.title = m_run.title();
    checkpoint.segments = PersistedTranscriptSegment::fromSegments(given ? given->lines : m_transcript->textForDisk());
    checkpoint.meTranscribedSamples = positions.me;
    checkpoint.themTranscribedSamples = positions.them;
    const auto [names, links] = given ? std::pair(given->names, given->clientIDs)
                                      : namesToKeep(standing, *m_themSpeakerRegistry);
    checkpoint.themSpeakerCustomNames = TranscriptCheckpoint::speakerNameMap(names);
    checkpoint.themSpeakerClientLinks = TranscriptCheckpoint::speakerLinkMap(links);
    checkpoint.updatedAt = QDateTime::currentDateTimeUtc();
    checkpoint.savedAudioStartedAt = m_transcript->savedAudioStartedAt();
    checkpoint.recognisedLanguage = m_run.recognisedLanguage().code();
    checkpoint.meetingLanguage = m_run.keptLanguage();
    checkpoint.audioAwaitsLanguage = m_run.audioAwaitsLanguage();
    checkpoint.finished = m_run.isFinished() && (m_run.audioAwaitsLanguage() || m_run.isOpenedFromHistory());
    checkpoint.meetingDate = m_run.meetingDate();
    checkpoint.workspaceID = m_filing.selectedWorkspacePickerID();
    checkpoint.clientID = m_filing.selectedClientPickerID().trimmed();
    return persistence->writeCheckpoint(checkpoint, error);
}

bool LiveCapture::storeTranscriptInOrder()
{
    return storeInOrder(nullptr);
}

bool LiveCapture::storeTextInOrder(const TextForFiles& text)
{
    return storeInOrder(&text);
}

bool LiveCapture::storeInOrder(const TextForFiles* given)
{
    const std::optional<TranscriptPersistence>& files = m_run.files();
    if (!files)
        return true;
    QString reason;
    const bool stored = writeTranscriptInOrder(*files, reason, given);
    if (!stored && m_meetingWithTextBehind != files->meetingID())
        qCWarning(lcMeetingFiles,
                  "Meeting %s: the transcript could not be stored (%s); its files keep the whole transcript that "
                  "stood, and the write is tried again with the next checkpoint.",
                  qUtf8Printable(files->meetingID()), qUtf8Printable(reason));
    m_meetingWithTextBehind = stored ? std::nullopt : std::optional<QString>(files->meetingID());
    m_transcript->setFilesBehindFor(m_meetingWithTextBehind);
    return stored;
}

bool LiveCapture::writeTranscriptInOrder(const TranscriptPersistence& files, QString& reason,
                                         const TextForFiles* given)
{
    // Recovery reads the segment file when it holds a line and the checkpoint otherwise; the history's import reads
    // only the checkpoint. Emptied first, the segment file leaves both to the checkpoint, which holds the text it
    // replaces (a kill now restores and lists that text) until it is itself replaced (a kill then restores and
    // lists the new text); the segment file follows. A step the disk refuses ends the order there, so a refused
    // emptying keeps the old checkpoint beside the old lines, and a refused checkpoint the emptied file beside it.
    // Without a start no checkpoint is written: the file alone.
    const auto refused = [&reason](const char* step, const QString& error) {
        reason = QLatin1String(step) + QStringLiteral(": ") + error;
        return false;
    };
    QString error;
    if (m_run.recordedAt()) {
        if (!files.rewriteSegments({}, &error))
            return refused("the segment file could not be emptied", error);
        if (!writeCheckpointFile(m_run.recordedAt(), SavedAudioPositions{m_mePCMBaseSampleOffset, m_themPCMBaseSampleOffset},
                                 &error, given))
            return refused("the checkpoint could not be written", error);
    }
    const bool written = given ? files.rewriteSegments(PersistedTranscriptSegment::fromSegments(given->lines), &error)
                               : m_transcript->rewriteSegmentFile(&error);
    if (!written)
        return refused("the segment file could not be written", error);
    return true;
}

SavedAudioPositions LiveCapture::transcribedPositions() const
{
    return positionsOf(m_run.restingPositions(), m_meProcessor.get(), m_themProcessor.get(),
                       SavedAudioPositions{m_mePCMBaseSampleOffset, m_themPCMBaseSampleOffset},
                       m_committer.remoteChunksUnderWay());
}

void LiveCapture::noteCaptureStretchStart(bool freshMeeting, bool filesEmpty)
{
    m_run.openStretch();
    if (!filesEmpty)
        return;
    m_run.setRestingPositions({});
    if (freshMeeting || m_transcript->isEmpty())
        return;
    // The earlier stretches' audio is gone (their transcript was accepted): new files begin now, and everything
    // transcribed from them is dated from here on, after every line that is all that remains of the old audio.
    m_transcript->startSavedAudioAfterText(QDateTime::currentDateTime());
}

}  // namespace vesk
