#include "meeting/transcript/WholeCoalesce.h"

#include "meeting/transcript/MeetingSegmentDraft.h"
#include "meeting/transcript/TranscriptRows.h"

#include <QUuid>

namespace vesk {

WholeCoalesce::WholeCoalesce(const QList<TranscriptSegment>& segments, double window,
                             const std::optional<QDateTime>& savedAudioStartedAt, std::stop_token stop)
    : m_window(window), m_savedAudioStartedAt(savedAudioStartedAt)
{
    // Text whose audio is gone and text of the saved files are merged each on its own side, so that a pass over
    // the files can replace the second without touching the first.
    struct Side {
        QList<MeetingSegmentDraft> runs;
        QList<QUuid> ids;
    };
    Side before;
    Side after;
    for (const TranscriptSegment& segment : segments) {
        if (stop.stop_requested()) {
            m_stopped = true;
            return;
        }
        Side& side = isBeforeSavedAudio(segment.date) ? before : after;
        if (MeetingSegmentDraft::extendRuns(side.runs, MeetingSegmentDraft{static_cast<const SegmentFields&>(segment)},
                                            window))
            side.ids.append(segment.id);
    }
    // Made with room for the lines that follow: made full, the rows would be moved whole to a larger block by the
    // first line, on the thread that commits it, though this coalesce may have been worked out beforehand on a
    // thread of its own.
    const qsizetype runs = before.runs.size() + after.runs.size();
    m_rows.reserve(TranscriptRows::roomFor(runs));
    for (const Side* side : {&before, &after}) {
        for (qsizetype i = 0; i < side->runs.size(); ++i) {
            TranscriptSegment row{static_cast<const SegmentFields&>(side->runs.at(i))};
            row.id = side->ids.at(i);
            if (side == &after && i + 1 == side->runs.size())
                m_openRun = row;
            // A run whose merged text cleans away leaves no row.
            if (!row.text.isEmpty())
                m_rows.append(std::move(row));
        }
    }
}

QList<TranscriptSegment> WholeCoalesce::withLatest(const TranscriptSegment& segment, qsizetype& firstChanged) &&
{
    QList<MeetingSegmentDraft> runs;
    if (m_openRun) {
        runs.append(MeetingSegmentDraft{static_cast<const SegmentFields&>(*m_openRun)});
        // The open run is the last row unless its text cleaned away: it is merged again below either way.
        if (!m_openRun->text.isEmpty())
            m_rows.removeLast();
    }
    firstChanged = m_rows.size();
    MeetingSegmentDraft::extendRuns(runs, MeetingSegmentDraft{static_cast<const SegmentFields&>(segment)}, m_window);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        TranscriptSegment row{static_cast<const SegmentFields&>(runs.at(i))};
        row.id = i == 0 && m_openRun ? m_openRun->id : segment.id;
        if (!row.text.isEmpty())
            m_rows.append(std::move(row));
    }
    return std::move(m_rows);
}

void WholeCoalesce::relabel(const SpeakerRelabel& given)
{
    for (TranscriptSegment& row : m_rows)
        given.applyTo(row);
    if (m_openRun)
        given.applyTo(*m_openRun);
}

bool WholeCoalesce::isBeforeSavedAudio(const QDateTime& date) const
{
    return m_savedAudioStartedAt && date < *m_savedAudioStartedAt;
}

}  // namespace vesk
