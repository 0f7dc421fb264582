#pragma once

#include "meeting/transcript/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace vesk {

// A transcript segment as handed to the echo tests and to coalescing.
struct MeetingSegmentDraft : SegmentFields {
    bool operator==(const MeetingSegmentDraft&) const = default;

    // Microphone speech: no remote index, and a local index or a Me label.
    bool isMeDraft() const;
    // Whether two drafts come from one speaker: by the remote index, else the local index, else the label.
    bool isSameSpeaker(const MeetingSegmentDraft& other) const;

    // Noise-filtered drafts in time order, each run of one speaker merged while it stays within `maxGapSeconds`
    // of the run's first draft. `runStarts`, when given, receives for each result the place in `drafts` of the
    // draft its run began with.
    static QList<MeetingSegmentDraft> coalesced(const QList<MeetingSegmentDraft>& drafts, double maxGapSeconds,
                                                QList<qsizetype>* runStarts = nullptr);
    // One step of the same: `draft`, noise-filtered, joins the last of `runs` or begins a run of its own (or is
    // left out when its text cleans away). True when it began a run.
    static bool extendRuns(QList<MeetingSegmentDraft>& runs, const MeetingSegmentDraft& draft, double maxGapSeconds);

    // Merge windows of the transcript presentation: one speaker per side without labels, and the default.
    static constexpr double singleSpeakerMergeGapSeconds = 90.0;
    static constexpr double labelledMergeGapSeconds = 12.0;
    // Every merge window the presentation may choose; which one holds changes with a setting and the speakers heard.
    static constexpr std::array<double, 2> mergeGapsSeconds{singleSpeakerMergeGapSeconds, labelledMergeGapSeconds};
    // Words of the merged text looked back at when the next piece repeats its end.
    static constexpr int stitchOverlapWords = 24;
};

// "Me" itself, or "Me" followed by a blank and more.
bool isMeLabel(const QString& label);

}  // namespace vesk
