#include "meeting/transcript/TranscriptCoverage.h"

#include "meeting/transcript/MeetingSegmentDraft.h"

#include <algorithm>

namespace vesk::TranscriptCoverage {

bool isMicSegment(const SegmentFields& segment)
{
    return !segment.themSpeakerIndex && (segment.meSpeakerIndex || isMeLabel(segment.speakerLabel));
}

SavedAudioPositions restoredPositions(std::optional<qint64> meCount, std::optional<qint64> themCount,
                                      const QList<PersistedTranscriptSegment>& lines,
                                      const std::optional<QDateTime>& savedAudioStartedAt)
{
    SavedAudioPositions positions{std::max<qint64>(meCount.value_or(0), 0), std::max<qint64>(themCount.value_or(0), 0)};
    for (const PersistedTranscriptSegment& line : lines) {
        if (!line.endSample || (savedAudioStartedAt && line.date < *savedAudioStartedAt))
            continue;
        qint64& position = isMicSegment(line) ? positions.me : positions.them;
        position = std::max(position, *line.endSample);
    }
    return positions;
}

QList<TranscriptSegment> segmentsBeforeSavedAudio(const QList<TranscriptSegment>& segments,
                                                  const std::optional<QDateTime>& savedAudioStartedAt)
{
    QList<TranscriptSegment> kept;
    if (!savedAudioStartedAt)
        return kept;
    for (const TranscriptSegment& segment : segments)
        if (segment.date < *savedAudioStartedAt)
            kept.append(segment);
    return kept;
}

qint64 CatchUpPlan::progressSeconds() const
{
    const qint64 larger = std::max(meMissing, themMissing);
    return std::max<qint64>((larger + samplesPerSecond - 1) / samplesPerSecond, 1);
}

CatchUpPlan planCatchUp(qint64 meSamples, qint64 themSamples, SavedAudioPositions done, qsizetype segmentCount)
{
    CatchUpPlan plan;
    plan.meMissing = std::max<qint64>(meSamples - done.me, 0);
    plan.themMissing = std::max<qint64>(themSamples - done.them, 0);
    if (!plan.transcribeMe() && !plan.transcribeThem())
        return plan;
    const qint64 total = meSamples + themSamples;
    const bool thin = segmentCount < replaceBelowSegments || done.total() < total / replaceBelowQuarter;
    plan.kind = total > minimumSamples && thin ? CatchUpKind::replace : CatchUpKind::tail;
    return plan;
}

double restoredLength(const TranscriptCheckpoint& checkpoint, SavedAudioPositions filesNow)
{
    const double kept = std::max(checkpoint.durationSeconds, 0.0);
    if (!checkpoint.meSavedSamples && !checkpoint.themSavedSamples)
        return kept;
    // The stretch's clock and the files' sizes were read together, so what the files gained since is what was
    // recorded since. A resume after the earlier audio was let go began new files, which is why their size alone
    // is not the length.
    const qint64 meAppended = filesNow.me - checkpoint.meSavedSamples.value_or(filesNow.me);
    const qint64 themAppended = filesNow.them - checkpoint.themSavedSamples.value_or(filesNow.them);
    const qint64 appended = std::max<qint64>({meAppended, themAppended, 0});
    return kept + double(appended) / double(samplesPerSecond);
}

}  // namespace vesk::TranscriptCoverage
