#pragma once

#include "meeting/transcript/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <optional>

namespace vesk {

// Positions in a meeting's two saved audio files (in samples): everything before them is in the transcript, as
// text or as silence that holds none.
struct SavedAudioPositions {
    qint64 me = 0;
    qint64 them = 0;
    qint64 total() const { return me + them; }
    bool operator==(const SavedAudioPositions&) const = default;
};

// How far a meeting's transcript reaches into its saved audio, which of its segments that audio holds, and what
// the catch-up of a restored meeting has left to do. Pure.
namespace TranscriptCoverage {

// Least amount of one stream's audio worth transcribing (0.5 s).
inline constexpr qint64 minimumSamples = 8000;
// A restored transcript with fewer segments than this, or reaching less than a quarter of the audio on disk, is
// replaced by a transcription of the whole saved audio.
inline constexpr qsizetype replaceBelowSegments = 30;
inline constexpr qint64 replaceBelowQuarter = 4;
inline constexpr qint64 samplesPerSecond = 16000;

// The microphone's segments: no remote speaker number, and a local one or a Me label.
bool isMicSegment(const SegmentFields& segment);

// Where a restored transcript reaches: the checkpoint's counts, or further where the segment file's lines (which
// are written at every commit, the checkpoint only now and then) say their audio ended later.
// Only lines dated from `savedAudioStartedAt` on speak of the present files.
SavedAudioPositions restoredPositions(std::optional<qint64> meCount, std::optional<qint64> themCount,
                                      const QList<PersistedTranscriptSegment>& lines,
                                      const std::optional<QDateTime>& savedAudioStartedAt = std::nullopt);

// The segments whose audio the saved files no longer hold: those dated before the files began. A pass over the
// files replaces the rest and keeps these. Without a start every segment's audio is on disk.
QList<TranscriptSegment> segmentsBeforeSavedAudio(const QList<TranscriptSegment>& segments,
                                                  const std::optional<QDateTime>& savedAudioStartedAt);

enum class CatchUpKind {
    finalizeOnly,  // nothing worth transcribing is missing
    replace,       // the saved audio is transcribed again and replaces what it holds of the transcript
    tail,          // only the untranscribed end of each stream is transcribed
};

struct CatchUpPlan {
    CatchUpKind kind = CatchUpKind::finalizeOnly;
    qint64 meMissing = 0;
    qint64 themMissing = 0;
    bool transcribeMe() const { return meMissing >= minimumSamples; }
    bool transcribeThem() const { return themMissing >= minimumSamples; }
    // The total of the progress text: the larger missing part in whole seconds, at least 1.
    qint64 progressSeconds() const;
};

// What the catch-up of a restored meeting does, from the samples on disk, the positions the transcript reaches
// and its segment count. A transcript that already reaches the end of its audio is never transcribed again,
// however short it is: that is a finished meeting whose audio was kept, not an interrupted one.
CatchUpPlan planCatchUp(qint64 meSamples, qint64 themSamples, SavedAudioPositions done, qsizetype segmentCount);

// The length of an interrupted meeting whose files now hold `filesNow`: the checkpoint's duration plus the audio
// appended to the longer-grown file since it was written, never less than the duration. A checkpoint that kept no
// sizes (written while paused or finishing, when nothing more is recorded) gives its duration alone.
double restoredLength(const TranscriptCheckpoint& checkpoint, SavedAudioPositions filesNow);

}  // namespace TranscriptCoverage
}  // namespace vesk
