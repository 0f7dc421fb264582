#pragma once

#include "meeting/transcript/TranscriptSegment.h"

#include <QList>

namespace vesk::TranscriptRows {

// The room a transcript's rows are made with: as many rows again, and at least the row a line adds. The lines that
// follow take their places in the rows made, in the transcript and in the list that shows it, which shares them;
// made full, the rows would be moved whole to a larger block by the first line.
qsizetype roomFor(qsizetype rows);
// The rows of `lines`, each with a new identifier, made with that room.
QList<TranscriptSegment> of(const QList<PersistedTranscriptSegment>& lines);

}  // namespace vesk::TranscriptRows
