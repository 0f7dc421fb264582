#include "meeting/transcript/TranscriptRows.h"

namespace vesk::TranscriptRows {

qsizetype roomFor(qsizetype rows)
{
    return 2 * rows + 1;
}

QList<TranscriptSegment> of(const QList<PersistedTranscriptSegment>& lines)
{
    QList<TranscriptSegment> rows;
    rows.reserve(roomFor(lines.size()));
    for (const PersistedTranscriptSegment& line : lines)
        rows.append(line.toSegment());
    return rows;
}

}  // namespace vesk::TranscriptRows
