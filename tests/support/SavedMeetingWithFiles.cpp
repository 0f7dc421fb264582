#include "SavedMeetingWithFiles.h"

#include "EventLoop.h"
#include "TranscriptionSessionTestAccess.h"
#include "config/AppSettings.h"
#include "meeting/base/MeetingID.h"
#include "meeting/finishing/MeetingFinisher.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/session/TranscriptionSession.h"
#include "meeting/transcript/Transcript.h"
#include "meeting/transcript/TranscriptPersistence.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace vesk::test {

namespace {

// A second of the user's side at 16 kHz, 16-bit.
constexpr qsizetype keptAudioBytes = 32000;
constexpr qint64 keptAudioTranscribedSamples = 16000;
constexpr qint64 lookMs = 2000;

// The meeting's Recordings files: the checkpoint (`finished` as its finishing left it), the segment file and a
// little of its audio, all of which the lines' text reaches.
TranscriptCheckpoint writeMeetingFiles(const QList<PersistedTranscriptSegment>& lines, const QString& title,
                                       const QDateTime& startedAt, double durationSeconds, bool finished)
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
    checkpoint.finished = finished;
    if (!files->rewriteSegments(lines) || !files->writeCheckpoint(checkpoint))
        qFatal("the meeting's files could not be written");
    return checkpoint;
}

}  // namespace

MeetingHistoryEntry listMeetingWithItsFiles(const QList<PersistedTranscriptSegment>& lines, const QString& title,
                                            const QDateTime& startedAt, double durationSeconds)
{
    const TranscriptCheckpoint checkpoint = writeMeetingFiles(lines, title, startedAt, durationSeconds, true);
    if (!MeetingHistoryStore::writeSegments(lines, checkpoint.meetingID))
        qFatal("the meeting's lines could not be written to the history");
    MeetingHistoryEntry entry;
    entry.id = checkpoint.meetingID;
    entry.title = title;
    entry.startedAt = startedAt;
    entry.updatedAt = checkpoint.updatedAt;
    entry.durationSeconds = durationSeconds;
    if (!MeetingHistoryStore::mergeEntry(entry))
        qFatal("the history could not be written");
    return entry;
}

TranscriptCheckpoint meetingFilesLeftByAKill(const QList<PersistedTranscriptSegment>& lines, const QString& title,
                                             const QDateTime& startedAt, double durationSeconds)
{
    return writeMeetingFiles(lines, title, startedAt, durationSeconds, false);
}

void lookAtTheOpenedMeeting()
{
    QElapsedTimer looked;
    looked.start();
    while (looked.elapsed() < lookMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void passOverTheSavedAudio(TranscriptionSession& session, PassEnd end)
{
    Transcript& transcript = session.transcript();
    const QList<TranscriptSegment> before = session.clearSavedAudioTextForPass();
    settle();
    transcript.setSegments(before);
    transcript.stripEcho();
    transcript.coalesce();
    transcript.registerAndRelabelSpeakers();
    settle();
    if (end == PassEnd::chosen) {
        const std::optional<Transcript::StandingText>& standing = transcript.standingText();
        session.finisher().finalizeTranscript(true, standing ? standing->segments : before, false,
                                              AppSettings::speakerLabelsEnabled());
    } else {
        session.finisher().putBackTextBeforePass();
    }
    settle();
    if (transcript.standingText())
        qFatal("the pass over the saved audio did not end");
}

QDateTime resumeWithItsFiles(TranscriptionSession& session)
{
    const std::optional<TranscriptPersistence>& files = session.run().files();
    const bool filesEmpty = !files
                            || (TranscriptPersistence::sampleCount(files->micPCMPath()) == 0
                                && TranscriptPersistence::sampleCount(files->themPCMPath()) == 0);
    TranscriptionSessionTestAccess::openCaptureStretch(session, filesEmpty);
    return QDateTime::currentDateTime();
}

}  // namespace vesk::test
