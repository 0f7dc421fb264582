#pragma once

#include "meeting/transcript/SpeakerRelabel.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <optional>
#include <stop_token>

namespace vesk {

// A transcript's rows coalesced whole: each run of one speaker merged while it stays within the merge window of
// its first piece, the text whose audio is gone and the text of the saved files each on its own side, and no row
// left whose merged text cleans away. Each row keeps the identifier of the first piece it holds. The saved files'
// last run is kept as the merge left it, so that a piece dated after every row is added exactly as coalescing the
// rows with it whole would add it.
class WholeCoalesce {
public:
    // `segments` in date order. Stopped early, it holds part of the rows only (`wasStopped`).
    WholeCoalesce(const QList<TranscriptSegment>& segments, double window,
                  const std::optional<QDateTime>& savedAudioStartedAt, std::stop_token stop = {});

    bool wasStopped() const { return m_stopped; }
    const QList<TranscriptSegment>& rows() const { return m_rows; }
    QList<TranscriptSegment> takeRows() && { return std::move(m_rows); }
    // The rows with `segment` added, which is dated at or after every row and on the saved files' side; the rows
    // before `firstChanged` stand as they were.
    QList<TranscriptSegment> withLatest(const TranscriptSegment& segment, qsizetype& firstChanged) &&;
    // The rows as the relabel of the rows coalesced would leave them.
    void relabel(const SpeakerRelabel& given);

private:
    bool isBeforeSavedAudio(const QDateTime& date) const;

    double m_window;
    std::optional<QDateTime> m_savedAudioStartedAt;
    QList<TranscriptSegment> m_rows;
    // The saved files' last run, with its text as the merge left it (perhaps empty, and then not among the rows).
    std::optional<TranscriptSegment> m_openRun;
    bool m_stopped = false;
};

}  // namespace vesk
