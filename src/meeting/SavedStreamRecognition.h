#pragma once

#include "meeting/ArchiveAudio.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace vesk {

// What the recognition of a saved stream needs of the session, as narrow calls: the session passes its own
// currency test, recogniser, segment commit and transcript tidy-ups, so this unit holds no session state.
struct SavedStreamHooks {
    // The work is still current: not cancelled, same generation, same meeting.
    std::function<bool()> isCurrent;
    // Samples [from, to) of the stream's file as 16-bit little-endian bytes.
    std::function<QByteArray(qint64 from, qint64 to)> read;
    // One recognition of 16 kHz mono 16-bit audio.
    std::function<QCoro::Task<QString>(QByteArray pcm)> recognize;
    // The session's segment commit of one recognised window (not live); `endSample` is where the window ends in
    // the stream's file.
    std::function<QCoro::Task<>(QString text, QList<float> samples, QDateTime date, ArchivedPCMStream stream,
                                bool skipChunkDiarization, qint64 endSample)>
        commit;
    // A window is done with (committed, silent or without text): the transcript now reaches its end. Optional.
    std::function<void(ArchivedPCMStream stream, qint64 endSample)> windowHandled;
    // Coalesce the transcript and register its speaker numbers (every few committed windows).
    std::function<void()> consolidate;
    // Coalesce, register and relabel once the range is done.
    std::function<void()> finishRange;
    // Shows a progress text in both the status line and the interim line.
    std::function<void(const QString&)> showProgress;
    std::function<void(const QString&)> log;
    std::function<void(const QString& text, double startSeconds, double endSeconds)> logTranscript;
};

struct SavedStreamRange {
    ArchivedPCMStream stream = ArchivedPCMStream::me;
    ArchiveAudio::SampleRange range;
    QDateTime baseDate;          // the date of sample 0 of the stream
    qint64 totalSeconds = 1;     // the second number of the progress text
    bool skipChunkDiarization = true;
    int attemptLimitSeconds = 45;
};

// Recognises a range of one saved stream window by window and commits each window's text.
namespace SavedStreamRecognition {

inline constexpr int consolidationInterval = 8;
inline constexpr int limitSeconds = 45;
inline constexpr int limitSecondsWithDictationModel = 120;
// The limit of one attempt: longer when the smaller dictation model serves the archive.
inline int attemptLimitSeconds(bool dictationModelInstalled)
{
    return dictationModelInstalled ? limitSecondsWithDictationModel : limitSeconds;
}

QCoro::Task<> run(SavedStreamRange request, SavedStreamHooks hooks);

// One window: an attempt raced against the limit, and one more attempt after a time-out. A time-out does not
// wait for the abandoned recognition, so a hung recogniser cannot hold the meeting in processing.
QCoro::Task<QString> recognizeWindow(QByteArray pcm, int limitSeconds,
                                     std::function<QCoro::Task<QString>(QByteArray)> recognize,
                                     std::function<void(const QString&)> log);

}  // namespace SavedStreamRecognition
}  // namespace vesk
