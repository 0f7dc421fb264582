#pragma once

#include "meeting/history/MeetingHistoryEntry.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vesk {

class TranscriptionSession;

}  // namespace vesk

namespace vesk::test {

// A meeting recorded and finished as the program leaves one: listed in the history with its lines, and its
// Recordings files (the checkpoint, the segment file and a little of its audio) kept beside it, so that what opens
// it and what a rename saves meet the files a user's meeting has. Ends the run where the disk refuses any of it.
MeetingHistoryEntry listMeetingWithItsFiles(const QList<PersistedTranscriptSegment>& lines, const QString& title,
                                            const QDateTime& startedAt, double durationSeconds);

// The same meeting's Recordings files as a kill while it was finishing leaves them, before the history took it:
// a start after the kill restores it from them.
TranscriptCheckpoint meetingFilesLeftByAKill(const QList<PersistedTranscriptSegment>& lines, const QString& title,
                                             const QDateTime& startedAt, double durationSeconds);

// A user looks at a meeting just opened before naming anyone: the event loop runs a couple of seconds.
void lookAtTheOpenedMeeting();

// How a pass over a meeting's saved audio ends: the finisher chooses its transcript and settles the files, or the
// pass is left without a choice and the transcript from before it comes back.
enum class PassEnd { chosen, putBack };

// A pass over the saved audio of the meeting on screen in `session`, in its turns as the finishing takes them: the
// session clears the text of the saved audio for it, the pass rebuilds the rows (the same lines recognised again)
// and its labelling hands them back tidied and relabelled; in a later turn the pass ends as `end` says. No
// recogniser runs. Ends the run where the pass is still under way afterwards.
void passOverTheSavedAudio(TranscriptionSession& session, PassEnd end);

// Resume, as the capture's start meets the meeting's files: where the finishing let their audio go, new files
// begin after the text. No capture runs. Returns when it was resumed.
QDateTime resumeWithItsFiles(TranscriptionSession& session);

}  // namespace vesk::test
