#pragma once

#include "meeting/transcript/ArchiveAudio.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// A stretch of the recording, in seconds since the epoch; `end` > `start`.
struct Stretch {
    double start = 0;
    double end = 0;
    bool operator==(const Stretch&) const = default;
};

// A stretch where the labelling heard one voice, as the diarization gave it, under the voice's session id.
struct VoiceTurn {
    Stretch stretch;
    qint64 voice = 0;
};

// Disjoint stretches in ascending order.
namespace Stretches {
QList<Stretch> unite(QList<Stretch> stretches);
QList<Stretch> intersect(const QList<Stretch>& a, const QList<Stretch>& b);
double length(const QList<Stretch>& stretches);
}  // namespace Stretches

// Where a saved stream's lines lie in time, as the labelling of the saved audio and the names it carries both take
// it: one reading, so the carry judges a line by the stretch the mapping gave it.
namespace LineTimes {

// Whether a segment belongs to the stream (a Me segment has no remote index and a local index or a Me label).
bool belongsTo(const SegmentFields& segment, ArchivedPCMStream stream);

// A line's words, counted as the final transcript counts them.
qint64 words(const QString& text);

// How the lines being labelled were dated. A live line is dated when its text arrived, up to half a second after
// its speech began; a pass dates each line at the beginning of the audio it heard.
enum class Dating { live, pass };
// How long before its date a line of that dating is taken to begin: half a second for a live line, none for a
// pass's.
double leadInOf(Dating dating);
// How long a line's words are taken to last: 0.4 s a word, at least 1.5 s.
double spokenSeconds(const QString& text);
// How long the line at `index` of the stream is taken to last: its spoken seconds, or the gap to the stream's next
// later line held to 0.75–20 s when that is longer; at least 20 s for the stream's last line.
double lineDuration(const QList<TranscriptSegment>& segments, qsizetype index, ArchivedPCMStream stream);

// The stretch each remote line covers (none for other lines): from its lead-in before its date to the beginning
// of the stream's next later line's stretch, for as long as it is taken to last at most; lines of one date share
// the first one's stretch, and the stream's last line lasts at least 20 s, as the mapping takes it (a pass
// dates a line at the beginning of the 20 s it heard). No moment counts twice.
QList<std::optional<Stretch>> lineStretches(const QList<TranscriptSegment>& segments, Dating dating = Dating::live);
// The same for the lines at `rows` alone (none for the others): a window pays only for the words of the lines it
// reaches.
QList<std::optional<Stretch>> lineStretches(const QList<TranscriptSegment>& segments, const QList<qsizetype>& rows,
                                            Dating dating = Dating::live);
Stretch lineStretch(const QList<TranscriptSegment>& segments, qsizetype index);

}  // namespace LineTimes
}  // namespace vesk
