#include "meeting/TranscriptionSession.h"

#include "meeting/CapturedAudioRoute.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <algorithm>

namespace vesk {

namespace {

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

void TranscriptionSession::startCheckpointLoop()
{
    restartLoopTask(m_checkpointTask, &TranscriptionSession::runCheckpointLoop);
}

QCoro::Task<> TranscriptionSession::runCheckpointLoop(QPointer<TranscriptionSession> self, CancellationToken token)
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
        if (!self || !self->isRecording())
            co_return;
        self->writeCheckpointSoon();
        if (token.isCancelled())
            co_return;
    }
}

void TranscriptionSession::writeCheckpointSoon()
{
    if (!m_sessionRecordedAt)
        return;
    [](QPointer<TranscriptionSession> self, std::optional<QDateTime> startedAt, qint64 meBase,
       qint64 themBase) -> QCoro::Task<> {
        if (self)
            co_await self->writeCheckpoint(startedAt, meBase, themBase);
    }(this, m_sessionRecordedAt, m_mePCMBaseSampleOffset, m_themPCMBaseSampleOffset);
}

QCoro::Task<> TranscriptionSession::writeCheckpoint(std::optional<QDateTime> startedAt, qint64 meBaseOffset,
                                                    qint64 themBaseOffset)
{
    storeCheckpoint(startedAt, SavedAudioPositions{meBaseOffset, themBaseOffset});
    co_return;
}

void TranscriptionSession::storeCheckpoint(const std::optional<QDateTime>& startedAt, SavedAudioPositions baseOffsets)
{
    // The recognisers live on this thread here, so their positions are read without a suspension.
    const SavedAudioPositions positions =
        positionsOf(m_transcribedPositions, m_meProcessor.get(), m_themProcessor.get(), baseOffsets,
                    m_themCommitsUnderWay);
    if (!m_persistence || !startedAt)
        return;
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = m_persistence->meetingID();
    checkpoint.startedAt = *startedAt;
    checkpoint.durationSeconds = std::max(activeDuration(), 0.0);
    checkpoint.title = m_transcriptTitle;
    checkpoint.segments = PersistedTranscriptSegment::fromSegments(segments());
    checkpoint.meTranscribedSamples = positions.me;
    checkpoint.themTranscribedSamples = positions.them;
    QMap<QString, QString> names;
    for (const auto& [index, name] : themSpeakerNamesForCheckpoint(m_themSpeakerRegistry->customNames()))
        names.insert(index, name);
    checkpoint.themSpeakerCustomNames = names;
    checkpoint.updatedAt = QDateTime::currentDateTimeUtc();
    checkpoint.savedAudioStartedAt = m_transcript->savedAudioStartedAt();
    // A failed write leaves the previous checkpoint in place.
    m_persistence->writeCheckpoint(checkpoint);
}

QList<QPair<QString, QString>> TranscriptionSession::themSpeakerNamesForCheckpoint(const QMap<qint64, QString>& names)
{
    QList<QPair<QString, QString>> pairs;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        pairs.append({QString::number(it.key()), it.value()});
    return pairs;
}

SavedAudioPositions TranscriptionSession::transcribedPositions() const
{
    return positionsOf(m_transcribedPositions, m_meProcessor.get(), m_themProcessor.get(),
                       SavedAudioPositions{m_mePCMBaseSampleOffset, m_themPCMBaseSampleOffset}, m_themCommitsUnderWay);
}

void TranscriptionSession::noteCaptureStretchStart(bool freshMeeting)
{
    const bool filesEmpty = !m_micRoute || !m_themRoute
                            || (m_micRoute->stretchStartSample() == 0 && m_themRoute->stretchStartSample() == 0);
    if (!filesEmpty)
        return;
    m_transcribedPositions = {};
    if (freshMeeting || segments().isEmpty())
        return;
    // The earlier stretches' audio is gone (their transcript was accepted): new files begin now, and everything
    // transcribed from them is dated from here on, after every line that is all that remains of the old audio.
    m_transcript->startSavedAudioAfterText(QDateTime::currentDateTime());
}

QList<TranscriptSegment> TranscriptionSession::clearSavedAudioTextForPass()
{
    const QList<TranscriptSegment> snapshot = m_transcript->keepTextBeforeSavedAudio();
    m_transcribedPositions = {};
    // The checkpoint first, then the segment file: a crash between the two restores the old lines with the
    // positions they carry, a crash after them restores the kept lines with nothing of the files transcribed.
    // Either way the pass's lines, appended from here on, never join a transcript that already holds their text.
    storeCheckpoint(m_sessionRecordedAt, SavedAudioPositions{m_mePCMBaseSampleOffset, m_themPCMBaseSampleOffset});
    m_transcript->rewriteSegmentFile();
    return snapshot;
}

}  // namespace vesk
