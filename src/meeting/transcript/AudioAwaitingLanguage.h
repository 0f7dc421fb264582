#pragma once

#include "meeting/transcript/TranscriptPersistence.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QDateTime>
#include <QString>

namespace vesk {

// A meeting whose language is not English and some of whose recognition ran on the small English model (the live
// capture, a pass or a catch-up, its text chosen or not), or whose catch-up found no model to load: its saved audio
// is its only way to text in its own language. Its audio and checkpoint stay past Stop, "Done", leaving it and a
// sync, until a chosen pass on its own model over all of its saved audio gives it that text, the user deletes it, or
// a start finds it older than 30 days.
namespace AudioAwaitingLanguage {

// How long after the meeting's start its audio is kept: as long as the history keeps the meeting.
inline constexpr double keptSeconds = TranscriptPersistence::historyMaxAgeSeconds;

// When a start lets its audio go: 30 days after the meeting's start.
QDateTime keptUntil(const QDateTime& recordedAt);
// The day its audio is kept until, as the meeting window's line shows it.
QString keptUntilText(const QDateTime& recordedAt);

// The checkpoint of such a meeting whose finishing had ended: a start lists the meeting in the history and leaves
// it be, neither restoring nor catching it up nor removing its files, until its time is over.
bool isKeptFinished(const TranscriptCheckpoint& checkpoint);
bool keptTimeOver(const TranscriptCheckpoint& checkpoint, const QDateTime& now);
// The checkpoint says its audio awaits its language, finished or not, and its time is not over: no start's scan
// removes it.
bool isKept(const TranscriptCheckpoint& checkpoint, const QDateTime& now);
// Whether the meeting's checkpoint on disk says that its audio awaits its language (for a meeting not in the run).
bool filesAwait(const QString& meetingID);

}  // namespace AudioAwaitingLanguage
}  // namespace vesk
