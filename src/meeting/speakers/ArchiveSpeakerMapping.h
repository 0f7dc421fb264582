#pragma once

#include "meeting/speakers/LineTimes.h"
#include "meeting/transcript/ArchiveAudio.h"
#include "meeting/transcript/TranscriptSegment.h"
#include "platform/SpeakerDiarizer.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>
#include <optional>

namespace vesk {

class ThemSpeakerRegistry;

// Turns the window-local speakers of one diarized window of a saved stream into the session's speakers and
// relabels (or splits) the stream's transcript segments that fall inside the window.
namespace ArchiveSpeakerMapping {

struct Window {
    ArchivedPCMStream stream = ArchivedPCMStream::me;
    DiarizationResult result;
    QVector<float> samples;   // exactly as given to the diarization engine
    qint64 startSample = 0;   // the window's first sample in the stream's file
    QDateTime recordedAt;     // the meeting's recording start
    LineTimes::Dating dating = LineTimes::Dating::live;  // how the stream's lines were dated
};

struct Registries {
    ThemSpeakerRegistry& me;
    ThemSpeakerRegistry& them;
};

// A segment the window made from a line of the stream it reached.
struct Piece {
    TranscriptSegment origin;               // the line as it stood
    qsizetype originRow = 0;                // its row in the given segments
    std::optional<Stretch> originStretch;   // the stretch it covered (LineTimes::lineStretches)
    qint64 words = 0;                       // counted once here, where the split gave it its text
};

struct Outcome {
    QList<TranscriptSegment> segments;  // the whole transcript, rewritten
    qint64 relabelled = 0;              // 1 per relabelled segment, n per segment split into n
    // Per segment of `segments`, what it was made from where the window reached it.
    QList<std::optional<Piece>> pieces;
    // The window's turns as the diarization gave them, in seconds since the epoch, under session ids.
    QList<VoiceTurn> turns;
    Stretch span;                       // the window, in seconds since the epoch
    QString note;                       // the map's lifecycle line for the log
    bool changed = false;               // false: the transcript was not touched at all
};

// Maps the window; the registry of the stream learns from it.
Outcome map(const Window& window, const QList<TranscriptSegment>& segments, Registries registries);

}  // namespace ArchiveSpeakerMapping
}  // namespace vesk
