#include "meeting/finishing/FinalCheckpoint.h"

#include "meeting/transcript/ArchiveAudio.h"

#include <QFileInfo>
#include <algorithm>

namespace vesk::FinalCheckpoint {

namespace {
constexpr qint64 silenceWindowSamples = 32000;  // 2 s
}

TranscriptCheckpoint build(const TranscriptPersistence& persistence, const Contents& contents, const QDateTime& now)
{
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = persistence.meetingID();
    checkpoint.startedAt = contents.startedAt.value_or(now);
    checkpoint.durationSeconds = contents.activeDurationSeconds;
    checkpoint.title = contents.title;
    checkpoint.segments = PersistedTranscriptSegment::fromSegments(contents.segments);
    checkpoint.meTranscribedSamples = TranscriptPersistence::sampleCount(persistence.micPCMPath());
    checkpoint.themTranscribedSamples = TranscriptPersistence::sampleCount(persistence.themPCMPath());
    checkpoint.themSpeakerCustomNames = contents.themSpeakerCustomNames;
    checkpoint.themSpeakerClientLinks = contents.themSpeakerClientLinks;
    checkpoint.recognisedLanguage = contents.recognisedLanguage;
    checkpoint.meetingLanguage = contents.meetingLanguage;
    checkpoint.audioAwaitsLanguage = contents.audioAwaitsLanguage;
    checkpoint.finished = contents.audioAwaitsLanguage;
    checkpoint.meetingDate = contents.meetingDate;
    checkpoint.workspaceID = contents.workspaceID;
    checkpoint.clientID = contents.clientID;
    checkpoint.updatedAt = now;
    return checkpoint;
}

Result writeAndDropAudio(const std::optional<TranscriptPersistence>& persistence, const Contents& contents,
                         const QDateTime& now)
{
    if (!persistence)
        return Result::skipped;
    if (!QFileInfo::exists(persistence->micPCMPath()) && !QFileInfo::exists(persistence->themPCMPath()))
        return Result::skipped;
    if (!contents.startedAt)
        return Result::skipped;
    if (!persistence->writeCheckpoint(build(*persistence, contents, now)))
        return Result::writeFailed;
    if (contents.audioAwaitsLanguage)
        return Result::audioKept;
    persistence->deleteAudioFiles();
    return Result::written;
}

bool micRecordedSilence(const std::optional<TranscriptPersistence>& persistence)
{
    if (!persistence)
        return false;
    const QString& path = persistence->micPCMPath();
    const qint64 n = TranscriptPersistence::sampleCount(path);
    if (n < ArchiveAudio::minimumSamples)
        return false;
    const qint64 w = std::min(n, silenceWindowSamples);
    if (!ArchiveAudio::pcmIsSilent(TranscriptPersistence::readPCMSamples(path, 0, w)))
        return false;
    const qint64 middle = std::max<qint64>(n / 2 - w / 2, 0);
    return ArchiveAudio::pcmIsSilent(TranscriptPersistence::readPCMSamples(path, middle, middle + w));
}

}  // namespace vesk::FinalCheckpoint
