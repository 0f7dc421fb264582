#include "meeting/transcript/MeetingSegmentDraft.h"

#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TranscriptStitcher.h"

#include <cmath>

namespace vesk {

bool isMeLabel(const QString& label)
{
    return label == QLatin1String("Me") || label.startsWith(QLatin1String("Me "));
}

bool MeetingSegmentDraft::isMeDraft() const
{
    return !themSpeakerIndex && (meSpeakerIndex || isMeLabel(speakerLabel));
}

bool MeetingSegmentDraft::isSameSpeaker(const MeetingSegmentDraft& other) const
{
    if (themSpeakerIndex || other.themSpeakerIndex)
        return themSpeakerIndex == other.themSpeakerIndex;
    if (meSpeakerIndex || other.meSpeakerIndex)
        return meSpeakerIndex == other.meSpeakerIndex;
    return speakerLabel == other.speakerLabel;
}

QList<MeetingSegmentDraft> MeetingSegmentDraft::coalesced(const QList<MeetingSegmentDraft>& drafts,
                                                          double maxGapSeconds, QList<qsizetype>* runStarts)
{
    QList<MeetingSegmentDraft> result;
    for (qsizetype place = 0; place < drafts.size(); ++place) {
        if (extendRuns(result, drafts.at(place), maxGapSeconds) && runStarts)
            runStarts->append(place);
    }
    return result;
}

bool MeetingSegmentDraft::extendRuns(QList<MeetingSegmentDraft>& runs, const MeetingSegmentDraft& draft,
                                     double maxGapSeconds)
{
    const QString cleaned = DictationTextCleanup::filterTranscriptNoise(draft.text);
    if (cleaned.isEmpty())
        return false;
    if (!runs.isEmpty()) {
        MeetingSegmentDraft& last = runs.last();
        const double gap = std::abs(static_cast<double>(last.date.msecsTo(draft.date)) / 1000.0);
        if (last.isSameSpeaker(draft) && gap < maxGapSeconds) {
            // The run keeps its first draft's date, so the gap is always measured from the run's start.
            last.text = DictationTextCleanup::filterTranscriptNoise(
                TranscriptStitcher::stitch(last.text, cleaned, stitchOverlapWords));
            return false;
        }
    }
    MeetingSegmentDraft kept = draft;
    kept.text = cleaned;
    runs.append(kept);
    return true;
}

}  // namespace vesk
