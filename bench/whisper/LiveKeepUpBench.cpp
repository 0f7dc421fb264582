// Whether live transcription keeps up with a meeting at small.en size: the two streams of a meeting ("Me" and
// "Them") are fed in the capture's 100 ms pieces through the stream processor and the engine the meeting session
// attaches (small.en for both streams, the small chunking preset: chunks of about 3 s while someone talks), over the
// real recogniser loading a random-weight small.en checkpoint. Both streams carry speech without a pause, the worst
// case: nobody stops and both talk at once, so each stream emits a chunk every 2.8 s of audio.
//   LiveKeepUp        rounds: each stream is fed until it emits its next chunk, then both chunks are recognised
//                     together, as they are live. Per stream: time per chunk and real-time factor (recognition
//                     time / the stream's audio); together: the round's wall time / one stream's audio (RTF_both,
//                     below 1 keeps up), and the backlog both streams would hold after five minutes at that rate
//                     (before the processors' queues start dropping chunks).
//   LiveBacklogPaced  the two streams fed at the capture's real pace for `seconds`: the backlog the session shows at
//                     the end, the largest it was, the audio the bounded queues dropped, and the time per chunk.
// Arguments: threads of the recogniser; streams (1: "Me" alone, 2: both); context (0: the full 30 s encoder window,
// which is what the engine asks for today, 1: the encoder context reduced to the chunk, for comparison). Each
// benchmark also reports the CPU seconds it got per wall second (LiveKeepUp also the CPU seconds per second of one
// stream's audio), the CPUs the process may use and the 1-minute load average at its end. Run the 2-thread figures under `taskset -c 0-1`.
#include "BenchCheckpoint.h"
#include "CpuShare.h"
#include "TinyWhisperCheckpoint.h"
#include "WhisperTestAudio.h"

#include "audio/PcmChunker.h"
#include "core/Error.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/WhisperTranscriptionEngine.h"
#include "speech/models/ModelPaths.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperRecognizer.h"
#include "speech/whisper/WhisperRecognizerFactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>

using namespace vesk;

namespace {

constexpr double sampleRate = WhisperStreamProcessor::sampleRate;
// The capture hands each stream over in pieces of 100 ms.
constexpr qsizetype pieceBytes = PcmChunker::minChunkBytes;
constexpr qsizetype pieceSamples = pieceBytes / 2;
// Random weights never choose the end of text, so each chunk decodes a fixed number of tokens: what speech of the
// chunk's length gives. Conversational English runs at about 150 words a minute, and Whisper's English vocabulary
// spends about 1.2 tokens on a word: 3 tokens per second, the upper end of what speech gives, so the figures err
// on the slow side. One more step stands for the end of text, which real decoding also pays for.
constexpr double tokensPerSecondOfSpeech = 3.0;
constexpr int endOfTextSteps = 1;
constexpr double backlogHorizonSeconds = 300.0;
constexpr double sourceSeconds = 60.0;   // the speech each stream loops over
constexpr double longestRoundFeedSeconds = 20.0;  // a stream that emits nothing in this much speech is broken

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What one stream's recogniser did.
struct StreamStats {
    int chunks = 0;
    int tokens = 0;
    double busySeconds = 0.0;
    double chunkSeconds = 0.0;  // audio recognised, the overlap carried from the previous chunk included
    int inFlight = 0;
    QString error;
};

// The recogniser the factory made, with the engine's own options except the decoding length, which is pinned to
// what speech of the chunk's length gives; it times every call.
class PinnedLengthRecognizer : public SpeechRecognizer {
public:
    PinnedLengthRecognizer(std::shared_ptr<WhisperRecognizer> inner, bool reducedContext, StreamStats& stats)
        : m_inner(std::move(inner)), m_reducedContext(reducedContext), m_stats(stats)
    {
    }

    static int tokensFor(qsizetype samples)
    {
        return int(std::lround(tokensPerSecondOfSpeech * double(samples) / sampleRate)) + endOfTextSteps;
    }

    QCoro::Task<QList<RecognitionResult>> transcribe(QVector<float> samples, RecognitionOptions options) override
    {
        const auto pinned = test::fixedLengthOptions(tokensFor(samples.size()), m_inner->model().specials().endOfText);
        options.sampleLength = pinned.sampleLength;
        options.temperatureFallbackCount = pinned.temperatureFallbackCount;
        options.compressionRatioThreshold = pinned.compressionRatioThreshold;
        options.logProbThreshold = pinned.logProbThreshold;
        options.firstTokenLogProbThreshold = pinned.firstTokenLogProbThreshold;
        options.noSpeechThreshold = pinned.noSpeechThreshold;
        options.suppressTokens += pinned.suppressTokens;
        options.reducedEncoderContext = m_reducedContext;
        StreamStats& stats = m_stats;
        stats.inFlight += 1;
        stats.chunks += 1;
        stats.tokens += pinned.sampleLength;
        stats.chunkSeconds += double(samples.size()) / sampleRate;
        const auto start = std::chrono::steady_clock::now();
        auto running = m_inner->transcribe(std::move(samples), std::move(options));
        auto results = co_await running;
        stats.busySeconds += secondsSince(start);
        stats.inFlight -= 1;
        co_return results;
    }

    const SpeechTokenizer* tokenizer() const override { return m_inner->tokenizer(); }

private:
    std::shared_ptr<WhisperRecognizer> m_inner;
    bool m_reducedContext;
    StreamStats& m_stats;
};

// The real factory at a chosen thread count, whose recognisers pin their decoding length.
class PinnedLengthFactory : public SpeechRecognizerFactory {
public:
    PinnedLengthFactory(int threads, bool reducedContext, StreamStats& stats)
        : m_threads(threads), m_reducedContext(reducedContext), m_stats(stats)
    {
    }

    QCoro::Task<std::shared_ptr<SpeechRecognizer>> create(RecognizerConfiguration configuration) override
    {
        configuration.threadCount = m_threads;
        auto creating = m_real.create(std::move(configuration));
        const auto made = co_await creating;
        auto whisper = std::dynamic_pointer_cast<WhisperRecognizer>(made);
        if (!whisper)
            throw Error(QStringLiteral("The factory made no Whisper recogniser."));
        co_return std::make_shared<PinnedLengthRecognizer>(std::move(whisper), m_reducedContext, m_stats);
    }

    QCoro::Task<QString> download(QString variant, QString downloadBase, bool useBackgroundSession,
                                  ModelRepository repository, std::optional<QString> token, QString endpoint,
                                  DownloadProgress progress) override
    {
        return m_real.download(std::move(variant), std::move(downloadBase), useBackgroundSession, std::move(repository),
                               std::move(token), std::move(endpoint), std::move(progress));
    }

    QCoro::Task<std::optional<qint64>> downloadSize(QString variant, ModelRepository repository,
                                                    std::optional<QString> token, QString endpoint) override
    {
        return m_real.downloadSize(std::move(variant), std::move(repository), std::move(token), std::move(endpoint));
    }

private:
    WhisperRecognizerFactory m_real;
    int m_threads;
    bool m_reducedContext;
    StreamStats& m_stats;
};

// Runs the event loop until `done` holds. A timer wakes the wait, so a condition that no event announces is still
// seen.
void pumpUntil(const std::function<bool()>& done)
{
    QTimer wake;
    wake.start(20);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QCoro::Task<> loadEngine(WhisperTranscriptionEngine* engine, std::exception_ptr* failure, bool* done)
{
    try {
        co_await engine->load();
    } catch (...) {
        *failure = std::current_exception();
    }
    *done = true;
}

// A minute of speech-level audio as the capture delivers it, 16-bit little-endian.
QByteArray speechPcm(std::uint32_t seed)
{
    const QVector<float> samples = test::testAudio(std::llround(sourceSeconds * sampleRate), seed);
    QByteArray pcm(samples.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const auto value = qint16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
        qToLittleEndian(value, pcm.data() + 2 * i);
    }
    return pcm;
}

// One live stream: its engine (loaded), its processor and the speech it is fed.
class LiveStream {
public:
    LiveStream(const QString& label, int threads, bool reducedContext, std::uint32_t seed)
        : m_engine(QLatin1String(ModelPaths::dictationVariant), true, modelFolder(),
                   std::make_shared<PinnedLengthFactory>(threads, reducedContext, m_stats))
        , m_pcm(speechPcm(seed))
    {
        std::exception_ptr failure;
        bool loaded = false;
        auto loading = loadEngine(&m_engine, &failure, &loaded);
        pumpUntil([&] { return loaded; });
        if (failure)
            std::rethrow_exception(failure);
        WhisperStreamProcessor::Callbacks callbacks;
        callbacks.onError = [stats = &m_stats](QString message) -> QCoro::Task<> {
            stats->error = message;
            co_return;
        };
        m_processor = std::make_unique<WhisperStreamProcessor>(
            WhisperStreamProcessor::Configuration::forStream(label, m_engine, WhisperStreamProcessor::Preset::small()),
            std::move(callbacks), [](const QString&) {});
    }

    ~LiveStream()
    {
        // An abandoned chunk still runs on the recogniser's thread; its coroutines end before the engine goes.
        m_processor->cancel();
        pumpUntil([this] { return m_stats.inFlight == 0; });
        QCoreApplication::processEvents();
    }

    LiveStream(const LiveStream&) = delete;
    LiveStream& operator=(const LiveStream&) = delete;

    void feedPiece()
    {
        m_processor->feed(m_pcm.mid(m_position, pieceBytes));
        m_position = (m_position + pieceBytes) % m_pcm.size();
        m_fedSamples += pieceSamples;
    }

    // Feeds speech until the processor queues its next chunk.
    void feedUntilChunk()
    {
        const qint64 before = m_processor->submittedSampleCount();
        const qint64 limit = m_fedSamples + std::llround(longestRoundFeedSeconds * sampleRate);
        while (m_processor->submittedSampleCount() == before && m_fedSamples < limit)
            feedPiece();
        if (m_processor->submittedSampleCount() == before)
            m_stats.error = QStringLiteral("no chunk after %1 s of speech").arg(longestRoundFeedSeconds);
    }

    bool idle() const
    {
        return m_processor->completedSampleCount() == m_processor->submittedSampleCount() || !m_stats.error.isEmpty();
    }

    void resetCounts()
    {
        const QString error = m_stats.error;
        m_stats = StreamStats{};
        m_stats.error = error;
        m_fedSamples = 0;
    }

    const StreamStats& stats() const { return m_stats; }
    double fedSeconds() const { return double(m_fedSamples) / sampleRate; }
    const WhisperStreamProcessor& processor() const { return *m_processor; }

private:
    static WhisperTranscriptionEngine::FolderResolver modelFolder()
    {
        return []() -> QCoro::Task<std::optional<QString>> {
            const QString folder = bench::smallEnCheckpoint().folder();
            co_return folder;
        };
    }

    StreamStats m_stats;
    WhisperTranscriptionEngine m_engine;
    std::unique_ptr<WhisperStreamProcessor> m_processor;
    QByteArray m_pcm;
    qsizetype m_position = 0;
    qint64 m_fedSamples = 0;
};

// The meeting's streams, "Me" first; each loops over its own speech.
std::vector<std::unique_ptr<LiveStream>> meetingStreams(int count, int threads, bool reducedContext)
{
    static const QString labels[] = {QStringLiteral("Me"), QStringLiteral("Them")};
    std::vector<std::unique_ptr<LiveStream>> streams;
    for (int i = 0; i < count; ++i)
        streams.push_back(std::make_unique<LiveStream>(labels[i], threads, reducedContext, std::uint32_t(7 + i)));
    return streams;
}

QString firstError(const std::vector<std::unique_ptr<LiveStream>>& streams)
{
    for (const auto& stream : streams)
        if (!stream->stats().error.isEmpty())
            return stream->stats().error;
    return {};
}

bool allIdle(const std::vector<std::unique_ptr<LiveStream>>& streams)
{
    return std::all_of(streams.begin(), streams.end(), [](const auto& s) { return s->idle(); });
}

// Time per chunk of each stream and, where the audio waits for its recognition rather than arriving at its own
// pace (a paced stream's recogniser cannot be busy for longer than the audio lasts), its real-time factor.
void reportPerStream(benchmark::State& state, const std::vector<std::unique_ptr<LiveStream>>& streams, bool factors)
{
    static const char* names[] = {"me", "them"};
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const StreamStats& s = streams[i]->stats();
        const std::string name = names[i];
        state.counters[name + "_chunk_ms"] = s.chunks > 0 ? 1e3 * s.busySeconds / s.chunks : 0.0;
        if (factors)
            state.counters["RTF_" + name] = s.busySeconds / std::max(1e-9, streams[i]->fedSeconds());
    }
    const StreamStats& me = streams.front()->stats();
    state.counters["chunk_audio_s"] = me.chunks > 0 ? me.chunkSeconds / me.chunks : 0.0;
    state.counters["tokens_per_chunk"] = me.chunks > 0 ? double(me.tokens) / me.chunks : 0.0;
}

void reportMachine(benchmark::State& state)
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof(cpus), &cpus) == 0)
        state.counters["cpus"] = CPU_COUNT(&cpus);
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        state.counters["load1"] = load[0];
}

void BM_LiveKeepUp(benchmark::State& state)
{
    const int threads = int(state.range(0));
    auto streams = meetingStreams(int(state.range(1)), threads, state.range(2) != 0);
    const auto round = [&streams] {
        for (auto& stream : streams)
            stream->feedUntilChunk();
        pumpUntil([&streams] { return allIdle(streams); });
    };
    // The first chunk of each stream touches the weights and buffers for the first time: not part of the figures.
    round();
    for (auto& stream : streams)
        stream->resetCounts();
    double wall = 0.0;
    const double cpuStart = bench::cpuSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        round();
        wall += secondsSince(start);
    }
    const double cpu = bench::cpuSeconds() - cpuStart;
    if (const QString error = firstError(streams); !error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    reportPerStream(state, streams, true);
    const double rtf = wall / streams.front()->fedSeconds();
    state.counters["RTF_both"] = rtf;
    // What the machine gave the process, and what the work cost whatever it was given (the pool's spinning
    // included): on a busy machine these tell a slow machine from slow work.
    state.counters["cpu_per_wall"] = cpu / wall;
    state.counters["cpu_s_per_audio_s"] = cpu / streams.front()->fedSeconds();
    state.counters["keeps_up"] = rtf < 1.0 ? 1 : 0;
    state.counters["backlog_5min_s"] =
        double(streams.size()) * std::max(0.0, backlogHorizonSeconds * (1.0 - 1.0 / rtf));
    reportMachine(state);
}

void BM_LiveBacklogPaced(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const qint64 pieces = qint64(state.range(1)) * std::llround(sampleRate) / pieceSamples;
    auto streams = meetingStreams(2, threads, false);
    const auto backlog = [&streams] {
        qint64 samples = 0;
        for (const auto& stream : streams)
            samples += stream->processor().backlogSamples();
        return double(samples) / sampleRate;
    };
    double largest = 0.0;
    const bench::CpuShare cpu;
    for (auto _ : state) {
        qint64 fed = 0;
        QElapsedTimer clock;
        clock.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // Every piece whose last sample has been spoken by now, as the capture would have delivered it.
            const qint64 due = std::min(pieces, clock.elapsed() * qint64(sampleRate) / 1000 / pieceSamples);
            for (; fed < due; ++fed)
                for (auto& stream : streams)
                    stream->feedPiece();
            largest = std::max(largest, backlog());
        });
        tick.start(10);
        pumpUntil([&] { return fed >= pieces; });
    }
    state.counters["cpu_per_wall"] = cpu.share();
    if (const QString error = firstError(streams); !error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    reportPerStream(state, streams, false);
    state.counters["backlog_end_s"] = backlog();
    state.counters["backlog_max_s"] = largest;
    double dropped = 0.0;
    for (const auto& stream : streams)
        dropped += double(stream->processor().droppedSampleCount()) / sampleRate;
    state.counters["dropped_s"] = dropped;
    reportMachine(state);
}

}  // namespace

BENCHMARK(BM_LiveKeepUp)
    ->ArgNames({"threads", "streams", "context"})
    ->Args({2, 1, 0})->Args({2, 2, 0})->Args({2, 2, 1})
    ->Args({8, 1, 0})->Args({8, 2, 0})->Args({8, 2, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LiveBacklogPaced)
    ->ArgNames({"threads", "seconds"})
    ->Args({2, 300})->Args({8, 300})
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
