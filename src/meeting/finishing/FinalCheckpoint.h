#pragma once

#include "meeting/transcript/TranscriptPersistence.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace vesk {

// The last record of an accepted transcript, and the end of its raw audio.
namespace FinalCheckpoint {

struct Contents {
    std::optional<QDateTime> startedAt;   // the meeting's start; nothing happens without it
    double activeDurationSeconds = 0;
    QString title;
    QList<TranscriptSegment> segments;
    QMap<QString, QString> themSpeakerCustomNames;
    std::optional<QString> recognisedLanguage = std::nullopt;
    KeptMeetingLanguage meetingLanguage = {};
    // The audio waits for a pass on the meeting's own model (AudioAwaitingLanguage): it stays, and the checkpoint
    // says the meeting finished with it.
    bool audioAwaitsLanguage = false;
    // What the user chose for the meeting: its date as shown and where it is filed.
    std::optional<QString> meetingDate = std::nullopt;
    std::optional<QString> workspaceID = std::nullopt;
    std::optional<QString> clientID = std::nullopt;
    // The contacts named speakers are linked to, keyed as the names; none when no speaker is linked.
    std::optional<QMap<QString, QString>> themSpeakerClientLinks = std::nullopt;
};

enum class Result {
    skipped,      // no files object, no audio file or no start: nothing written, nothing deleted
    written,      // checkpoint written, then both audio files deleted
    audioKept,    // checkpoint written, the audio kept for a recognition in the meeting's language
    writeFailed,  // the checkpoint could not be written: the audio stays, so the meeting can still be retried
};

// The checkpoint the files would receive now: the sample counts of both files measured before anything goes,
// which also tells a later launch that every sample was transcribed.
TranscriptCheckpoint build(const TranscriptPersistence& persistence, const Contents& contents, const QDateTime& now);

// Writes the final checkpoint and only after it is safely on disk deletes both audio files, unless they await the
// meeting's language.
Result writeAndDropAudio(const std::optional<TranscriptPersistence>& persistence, const Contents& contents,
                         const QDateTime& now = QDateTime::currentDateTimeUtc());

// Both test windows of the microphone file (its first up-to-2 s and the 2 s around its middle) are silent.
// False without files or with less than half a second of audio.
bool micRecordedSilence(const std::optional<TranscriptPersistence>& persistence);

}  // namespace FinalCheckpoint
}  // namespace vesk
