#include "SavedMeetingWithFiles.h"

#include "meeting/base/MeetingID.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/transcript/TranscriptPersistence.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace vesk::bench {

namespace {

// A second of the user's side at 16 kHz, 16-bit.
constexpr qsizetype keptAudioBytes = 32000;
constexpr qint64 keptAudioTranscribedSamples = 16000;
constexpr qint64 lookMs = 2000;

}  // namespace

MeetingHistoryEntry listMeetingWithItsFiles(const QList<PersistedTranscriptSegment>& lines, const QString& title,
                                            const QDateTime& startedAt, double durationSeconds)
{
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(MeetingID::create());
    if (!files)
        qFatal("no Recordings folder");
    TranscriptPersistence::appendData(QByteArray(keptAudioBytes, '\0'), files->micPCMPath());
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = files->meetingID();
    checkpoint.startedAt = startedAt;
    checkpoint.updatedAt = startedAt.addSecs(qint64(durationSeconds));
    checkpoint.durationSeconds = durationSeconds;
    checkpoint.title = title;
    checkpoint.segments = lines;
    checkpoint.meTranscribedSamples = keptAudioTranscribedSamples;
    checkpoint.themTranscribedSamples = 0;
    checkpoint.finished = true;
    if (!files->rewriteSegments(lines) || !files->writeCheckpoint(checkpoint)
        || !MeetingHistoryStore::writeSegments(lines, files->meetingID()))
        qFatal("the meeting's files could not be written");
    MeetingHistoryEntry entry;
    entry.id = files->meetingID();
    entry.title = title;
    entry.startedAt = startedAt;
    entry.updatedAt = checkpoint.updatedAt;
    entry.durationSeconds = durationSeconds;
    if (!MeetingHistoryStore::mergeEntry(entry))
        qFatal("the history could not be written");
    return entry;
}

void lookAtTheOpenedMeeting()
{
    QElapsedTimer looked;
    looked.start();
    while (looked.elapsed() < lookMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace vesk::bench
