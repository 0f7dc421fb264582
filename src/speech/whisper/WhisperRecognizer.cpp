#include "speech/whisper/WhisperRecognizer.h"

#include "core/SerialExecutor.h"
#include "speech/whisper/ComputePool.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperWindowTranscriber.h"

#include <QCoroFuture>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// A remainder this short after a full window carries no speech the model can hear; it gets no window of its own.
constexpr double shortestTrailingSeconds = 0.1;

QList<RecognitionResult> transcribeWindows(const WhisperModel& model, ComputePool& pool, const QVector<float>& samples,
                                           const RecognitionOptions& options)
{
    WhisperWindowTranscriber transcriber(model, pool);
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

WhisperRecognizer::WhisperRecognizer(std::shared_ptr<const WhisperModel> model, int threadCount,
                                     std::unique_ptr<SerialExecutor> worker)
    : m_model(std::move(model)), m_pool(ComputePool::shared(threadCount)), m_worker(std::move(worker))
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
    return transcribeWindows(*m_model, *m_pool, samples, options);
}

QCoro::Task<QList<RecognitionResult>> WhisperRecognizer::transcribe(QVector<float> samples, RecognitionOptions options)
{
    // The job owns what it reads, so it stays valid even if the recogniser is released while it runs. It is a named
    // object rather than a temporary inside the co_await (the await rule, core/Async.h).
    auto job = [model = m_model, pool = m_pool, samples = std::move(samples), options = std::move(options)] {
        return transcribeWindows(*model, *pool, samples, options);
    };
    auto results = m_worker->run(std::move(job));
    co_return co_await results;
}

}  // namespace vesk
