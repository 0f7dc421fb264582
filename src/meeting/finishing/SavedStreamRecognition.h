#pragma once

#include "meeting/transcript/ArchiveAudio.h"
#include "speech/MeetingLanguage.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <stop_token>

namespace vesk {

// What the recognition of a saved stream does with what it hears: the recogniser, the commit of a window's text,
// the transcript's tidy-ups and the progress texts. The stream's file itself is read directly.
class SavedStreamWork {
public:
    virtual ~SavedStreamWork() = default;
    // The work is still current: not cancelled, same generation, same meeting.
    virtual bool isCurrent() const = 0;
    // One recognition of 16 kHz mono 16-bit audio. A stop requested on `stop` gives it up (it throws) at the
    // recogniser's next step, or before it starts when it still waits its turn.
    virtual QCoro::Task<QString> recognize(QByteArray pcm, std::stop_token stop) = 0;
    // The segment commit of one recognised window (not live); `endSample` is where the window ends in the
    // stream's file.
    virtual QCoro::Task<> commit(QString text, QList<float> samples, QDateTime date, ArchivedPCMStream stream,
                                 bool skipChunkDiarization, qint64 endSample) = 0;
    // A window is done with (committed, silent or without text): the transcript now reaches its end.
    virtual void windowHandled(ArchivedPCMStream stream, qint64 endSample) = 0;
    // A window gave no result: its recognition failed or timed out twice. Its audio holds speech no text stands for.
    virtual void windowLost(ArchivedPCMStream stream) = 0;
    // Coalesce the transcript and register its speaker numbers (every few committed windows).
    virtual void consolidate() = 0;
    // Coalesce, register and relabel once the range is done.
    virtual void finishRange() = 0;
    // Shows a progress text in both the status line and the interim line.
    virtual void showProgress(const QString& text) = 0;
    virtual void log(const QString& line) = 0;
    virtual void logTranscript(const QString& text, double startSeconds, double endSeconds) = 0;
};

struct SavedStreamRange {
    ArchivedPCMStream stream = ArchivedPCMStream::me;
    ArchiveAudio::SampleRange range;
    QDateTime baseDate;          // the date of sample 0 of the stream
    qint64 totalSeconds = 1;     // the second number of the progress text
    bool skipChunkDiarization = true;
    int attemptLimitSeconds = 45;
    QString path;  // the stream's saved file
};

// Recognises a range of one saved stream window by window and commits each window's text.
namespace SavedStreamRecognition {

inline constexpr int consolidationInterval = 8;
inline constexpr int limitSeconds = 45;
inline constexpr int limitSecondsWithDictationModel = 120;
// The limit of one attempt, whichever model recognises: longer on an installation that has the small dictation
// model, and so also for a pass on the multilingual model there, whose slow windows (decoded again at every
// fallback temperature on two busy cores) come near 45 s.
inline int attemptLimitSeconds(bool dictationModelInstalled)
{
    return dictationModelInstalled ? limitSecondsWithDictationModel : limitSeconds;
}

using Recognize = std::function<QCoro::Task<QString>(QByteArray, std::stop_token)>;

QCoro::Task<> run(SavedStreamRange request, std::shared_ptr<SavedStreamWork> work);

// One window: an attempt raced against the limit, and one more attempt after a time-out. Each attempt has its own
// stop, requested at its time-out, so that an abandoned recognition frees the recogniser for the retry and the
// windows after it instead of holding them behind it. A time-out does not wait for the stopped recognition to end,
// so a recogniser that ignores its stop cannot hold the meeting in processing either.
QCoro::Task<QString> recognizeWindow(QByteArray pcm, int limitSeconds, Recognize recognize,
                                     std::function<void(const QString&)> log);

}  // namespace SavedStreamRecognition
}  // namespace vesk
