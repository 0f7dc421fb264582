#pragma once

#include "meeting/transcript/TranscriptSegment.h"

#include <QHash>
#include <QString>
#include <optional>

namespace vesk {

// The labels a relabel gives the rows of one side: each speaker of that side its registry's label. Rows a relabel
// reaches are told apart by their speakers' numbers, never by their labels, so it leaves every run of a coalesce
// as it was: a coalesce worked out before it takes its labels and stands as coalescing the relabelled rows would.
struct SpeakerRelabel {
    bool remote = true;
    QHash<qint64, QString> labels;

    // The speaker of `row` on this side; none for a row this relabel leaves alone.
    std::optional<qint64> speakerOf(const SegmentFields& row) const
    {
        return remote ? row.themSpeakerIndex : row.meSpeakerIndex;
    }
    // `row` with its speaker's label.
    void applyTo(SegmentFields& row) const
    {
        if (const std::optional<qint64> speaker = speakerOf(row))
            if (const auto label = labels.constFind(*speaker); label != labels.cend())
                row.speakerLabel = *label;
    }
};

}  // namespace vesk
