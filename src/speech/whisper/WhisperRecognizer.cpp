#include "speech/whisper/WhisperRecognizer.h"

#include "core/SerialExecutor.h"
#include "speech/whisper/ComputePool.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperWindowTranscriber.h"

#include <QCoroFuture>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace vesk {

namespace {

// A remainder this short after a full window carries no speech the model can hear; it gets no window of its own.
constexpr double shortestTrailingSeconds = 0.1;

QList<RecognitionResult> transcribeWindows(const WhisperModel& model, WhisperWindowTranscriber& transcriber,
                                           const QVector<float>& samples, const RecognitionOptions& options)
{
    const auto& settings = model.frontEnd().settings();
    const std::int64_t window = settings.windowSamples();
    const std::int64_t shortestTrailingSamples = std::llround(settings.sampleRate * shortestTrailingSeconds);
    QList<RecognitionResult> results;
    std::int64_t start = 0;
    do {
        const std::int64_t count = std::min<std::int64_t>(window, samples.size() - start);
        results.append(transcriber.transcribe(samples.constData() + start, count, options).toRecognitionResult());
        start += window;
    } while (samples.size() - start >= shortestTrailingSamples);
    return results;
}

}  // namespace

// The transcriber of the recogniser's calls with its working arrays, kept from call to call: a live chunk every few
// seconds then allocates nothing large after the first. It holds the model and the pool it works on, so a call
// still running when the recogniser is released keeps all it uses. Calls run one at a time on the worker; a call
// that finds the transcriber busy (one made on another thread for a measurement) takes a fresh one instead of
// waiting.
struct WhisperRecognizer::KeptTranscriber {
    std::shared_ptr<const WhisperModel> model;
    std::shared_ptr<ComputePool> pool;
    std::mutex lock;
    std::optional<WhisperWindowTranscriber> transcriber;  // made by the first call

    QList<RecognitionResult> transcribe(const QVector<float>& samples, const RecognitionOptions& options)
    {
        std::unique_lock guard(lock, std::try_to_lock);
        if (!guard.owns_lock()) {
            WhisperWindowTranscriber fresh(*model, *pool);
            return transcribeWindows(*model, fresh, samples, options);
        }
        if (!transcriber)
            transcriber.emplace(*model, *pool);
        return transcribeWindows(*model, *transcriber, samples, options);
    }
};

WhisperRecognizer::WhisperRecognizer(std::shared_ptr<const WhisperModel> model, int threadCount,
                                     std::unique_ptr<SerialExecutor> worker)
    : m_model(std::move(model)),
      m_pool(ComputePool::shared(threadCount)),
      m_kept(std::make_shared<KeptTranscriber>(m_model, m_pool)),
      m_worker(std::move(worker))
{
}

WhisperRecognizer::~WhisperRecognizer() = default;

int WhisperRecognizer::threadCount() const
{
    return m_pool->threadCount();
}

const SpeechTokenizer* WhisperRecognizer::tokenizer() const
{
    return &m_model->tokenizer();
}

QList<RecognitionResult> WhisperRecognizer::transcribeHere(const QVector<float>& samples, const RecognitionOptions& options) const
{
    return m_kept->transcribe(samples, options);
}

QCoro::Task<QList<RecognitionResult>> WhisperRecognizer::transcribe(QVector<float> samples, RecognitionOptions options)
{
    // The job owns what it reads, so it stays valid even if the recogniser is released while it runs. It is a named
    // object rather than a temporary inside the co_await (the await rule, core/Async.h).
    auto job = [kept = m_kept, samples = std::move(samples), options = std::move(options)] { return kept->transcribe(samples, options); };
    auto results = m_worker->run(std::move(job));
    co_return co_await results;
}

}  // namespace vesk
