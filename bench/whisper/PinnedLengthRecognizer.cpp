#include "PinnedLengthRecognizer.h"

#include "TinyWhisperCheckpoint.h"
#include "WrappedWhisperFactory.h"

#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperRecognizer.h"

#include <chrono>
#include <cmath>

namespace vesk::bench {

namespace {

constexpr double sampleRate = 16000.0;

}  // namespace

PinnedLengthRecognizer::PinnedLengthRecognizer(std::shared_ptr<WhisperRecognizer> inner, bool forceFullWindow,
                                               RecognitionStats& stats)
    : m_inner(std::move(inner)), m_forceFullWindow(forceFullWindow), m_stats(stats)
{
}

int PinnedLengthRecognizer::tokensFor(qsizetype samples)
{
    return int(std::lround(tokensPerSecondOfSpeech * double(samples) / sampleRate)) + endOfTextSteps;
}

QCoro::Task<QList<RecognitionResult>> PinnedLengthRecognizer::transcribe(QVector<float> samples, RecognitionOptions options)
{
    const auto pinned = test::fixedLengthOptions(tokensFor(samples.size()), m_inner->model().specials().endOfText);
    options.sampleLength = pinned.sampleLength;
    options.temperatureFallbackCount = pinned.temperatureFallbackCount;
    options.compressionRatioThreshold = pinned.compressionRatioThreshold;
    options.logProbThreshold = pinned.logProbThreshold;
    options.firstTokenLogProbThreshold = pinned.firstTokenLogProbThreshold;
    options.noSpeechThreshold = pinned.noSpeechThreshold;
    options.suppressTokens += pinned.suppressTokens;
    if (m_forceFullWindow)
        options.reducedEncoderContext = false;
    RecognitionStats& stats = m_stats;
    if (stats.inFlight++ == 0)
        stats.busySince = std::chrono::steady_clock::now();
    stats.calls += 1;
    stats.tokens += pinned.sampleLength;
    stats.audioSeconds += double(samples.size()) / sampleRate;
    auto running = m_inner->transcribe(std::move(samples), std::move(options));
    auto results = co_await running;
    if (--stats.inFlight == 0)
        stats.busySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - stats.busySince).count();
    co_return results;
}

const SpeechTokenizer* PinnedLengthRecognizer::tokenizer() const
{
    return m_inner->tokenizer();
}

std::shared_ptr<SpeechRecognizerFactory> pinnedLengthFactory(int threads, bool forceFullWindow, RecognitionStats& stats)
{
    return std::make_shared<test::WrappedWhisperFactory>(
        [forceFullWindow, &stats](std::shared_ptr<WhisperRecognizer> real) -> std::shared_ptr<SpeechRecognizer> {
            return std::make_shared<PinnedLengthRecognizer>(std::move(real), forceFullWindow, stats);
        },
        threads);
}

}  // namespace vesk::bench
