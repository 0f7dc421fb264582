#pragma once

#include "meeting/history/MeetingHistoryEntry.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vesk::bench {

// A meeting recorded and finished as the program leaves one: listed in the history with its lines, and its
// Recordings files (the checkpoint, the segment file and a little of its audio) kept beside it, so that what opens
// it and what a rename saves meet the files a user's meeting has. Ends the run where the disk refuses any of it.
MeetingHistoryEntry listMeetingWithItsFiles(const QList<PersistedTranscriptSegment>& lines, const QString& title,
                                            const QDateTime& startedAt, double durationSeconds);

// A user looks at a meeting just opened before naming anyone: the event loop runs a couple of seconds.
void lookAtTheOpenedMeeting();

}  // namespace vesk::bench
