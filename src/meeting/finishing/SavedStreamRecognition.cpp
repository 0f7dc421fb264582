#include "meeting/finishing/SavedStreamRecognition.h"

#include "core/Async.h"
#include "core/CancellationStop.h"
#include "core/Error.h"
#include "meeting/transcript/TranscriptPersistence.h"

#include <QCoroTimer>
#include <chrono>

namespace vesk::SavedStreamRecognition {

namespace {

constexpr auto consolidationPause = std::chrono::milliseconds(50);

enum class Failure { none, timeout, error };

QCoro::Task<QString> attempt(QByteArray pcm, int limitSeconds, Recognize recognize)
{
    // The time-out cancels the attempt's token, which stops its recognition. Named values only in the awaited
    // call (the await rule, core/Async.h).
    const SharedTask<QString>::Work work = [pcm, recognize](CancellationToken token) -> QCoro::Task<QString> {
        const CancellationStop stop(token);
        QCoro::Task<QString> recognition = recognize(pcm, stop.token());
        QString text = co_await recognition;
        co_return text;
    };
    const Clock::Duration limit = std::chrono::seconds(limitSeconds);
    co_return co_await withTimeout<QString>(work, limit);
}

bool isTimeout(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutError&) {
        return true;
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}


}  // namespace

QCoro::Task<QString> recognizeWindow(QByteArray pcm, int limitSeconds, Recognize recognize,
                                     std::function<void(const QString&)> log)
{
    std::exception_ptr failure;
    try {
        co_return co_await attempt(pcm, limitSeconds, recognize);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isTimeout(failure))
        std::rethrow_exception(failure);
    log(ArchiveAudio::retryLine(limitSeconds));
    co_return co_await attempt(pcm, limitSeconds, recognize);
}

QCoro::Task<> run(SavedStreamRange request, std::shared_ptr<SavedStreamWork> work)
{
    const ArchivedPCMStream stream = request.stream;
    int committed = 0;
    const auto handled = [&work, stream](const ArchiveAudio::SampleRange& window) {
        work->windowHandled(stream, window.end);
    };
    const Recognize recognize = [work](QByteArray pcm, std::stop_token stop) {
        return work->recognize(std::move(pcm), std::move(stop));
    };
    const std::function<void(const QString&)> log = [work](const QString& line) { work->log(line); };
    for (const ArchiveAudio::SampleRange& window : ArchiveAudio::windows(request.range, ArchiveAudio::windowSamples)) {
        if (!work->isCurrent()) {
            work->log(ArchiveAudio::staleWindowLine);
            co_return;
        }
        const QByteArray bytes = TranscriptPersistence::readPCMSamples(request.path, window.start, window.end);
        if (bytes.size() < ArchiveAudio::minimumSamples * 2) {
            handled(window);
            continue;
        }
        const double start = double(window.start) / ArchiveAudio::sampleRate;
        const double duration = double(bytes.size() / 2) / ArchiveAudio::sampleRate;
        work->showProgress(ArchiveAudio::progressText(stream, qint64(start + duration), request.totalSeconds));
        const float rms = ArchiveAudio::pcmRMS(bytes);
        if (rms < ArchiveAudio::silenceRMS) {
            work->log(ArchiveAudio::silentWindowLine(stream, start, duration, rms));
            handled(window);
            continue;
        }
        const std::chrono::milliseconds yield{0};
        co_await QCoro::sleepFor(yield);  // let other main-thread work run
        if (!work->isCurrent())
            co_return;

        QString text;
        std::exception_ptr failure;
        try {
            text = co_await recognizeWindow(bytes, request.attemptLimitSeconds, recognize, log);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            work->log(isTimeout(failure) ? ArchiveAudio::timeoutLine(stream, start)
                                         : ArchiveAudio::errorLine(stream, start, exceptionText(failure)));
            if (!work->isCurrent())
                co_return;
            work->windowLost(stream);
            continue;
        }
        if (!work->isCurrent())
            co_return;
        text = text.trimmed();
        if (text.isEmpty()) {
            work->log(ArchiveAudio::emptyTextLine(stream, start, duration, rms));
            handled(window);
            continue;
        }
        work->log(ArchiveAudio::recognisedLine(stream, start, duration, rms, text.size()));
        work->logTranscript(text, start, start + duration);
        ++committed;
        const QDateTime date = request.baseDate.addMSecs(qint64(start * 1000));
        const QList<float> samples = ArchiveAudio::toFloatSamples(bytes);
        co_await work->commit(text, samples, date, stream, request.skipChunkDiarization, window.end);
        if (work->isCurrent())
            handled(window);
        if (committed >= consolidationInterval) {
            work->consolidate();
            const Clock::Duration pause = consolidationPause;
            co_await sleepFor(pause);
            committed = 0;
        }
    }
    if (work->isCurrent())
        work->finishRange();
}

}  // namespace vesk::SavedStreamRecognition
