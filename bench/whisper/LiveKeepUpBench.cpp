// Whether live transcription keeps up with a meeting: the two streams of a meeting ("Me" and "Them") are fed in
// the capture's 100 ms pieces through the stream processors, engines and chunking presets the meeting session
// attaches for the model the meeting runs on, over the real recogniser loading a random-weight checkpoint of that
// model's published shape:
//   model 0  small.en: each stream on an engine of its own (dictation's for "Me", the system audio's for "Them"),
//            the small preset: chunks of about 3 s while someone talks, so a stream emits one every 2.8 s of audio
//   model 1  the multilingual meeting model (32 encoder and 4 decoder layers, width 1280, 128 mel bins): both
//            streams on the one meeting engine, whose recogniser takes their chunks one after the other, and the
//            large preset: chunks of up to 8 s, cut at a pause
// Both streams carry speech without a pause, the worst case: nobody stops and both talk at once.
//   LiveKeepUp        rounds: each stream is fed until it emits its next chunk, then both chunks are recognised
//                     together, as they are live. Per engine: time per chunk and real-time factor (recognition
//                     time / the audio of the streams it serves); together: the round's wall time / one stream's
//                     audio (RTF_both, below 1 keeps up), and the backlog both streams would hold after five
//                     minutes at that rate (before the processors' queues start dropping chunks). With streams 1
//                     ("Me" alone: one person talks at a time) RTF_both is that stream's own factor.
//   LiveBacklogPaced  the two streams fed at the capture's real pace for `seconds`: the backlog the session shows at
//                     the end and the largest it was (it always holds the speech not yet cut into a chunk and the
//                     chunk being recognised, a few seconds per stream), the chunks that waited behind the one being
//                     recognised (at the end and at most: what a recogniser that falls behind piles up), the audio
//                     the bounded queues dropped, and the time per chunk.
// Arguments: threads of the recogniser; streams (1: "Me" alone, 2: both; LiveBacklogPaced always runs both);
// context (1: as the product runs, each chunk encoded in the context fitted to it; 0: every chunk forced to the full
// 30 s window, as the live path ran before, for comparison); model (as above). Each benchmark also reports the CPU
// seconds it got per wall second (LiveKeepUp also the CPU seconds per second of one stream's audio:
// cpu_s_per_audio_s, the figure that holds on a shared machine), the CPUs the process may use and the 1-minute load
// average at its end. Run the 2-thread figures under `taskset -c 0-1` and the 4-thread ones under `taskset -c 0-3`;
// the meeting model's checkpoint (about 1.6 GB) is written to a temporary folder on first use and removed at exit:
//   taskset -c 0-3 bench_whisper --benchmark_filter='BM_LiveKeepUp/threads:4/.*/context:1/'
#include "BenchEngine.h"
#include "CpuShare.h"

#include "audio/PcmChunker.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/WhisperTranscriptionEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

using namespace vesk;

namespace {

constexpr double sampleRate = WhisperStreamProcessor::sampleRate;
// The capture hands each stream over in pieces of 100 ms.
constexpr qsizetype pieceBytes = PcmChunker::minChunkBytes;
constexpr qsizetype pieceSamples = pieceBytes / 2;
constexpr double backlogHorizonSeconds = 300.0;
constexpr double sourceSeconds = 60.0;   // the speech each stream loops over
constexpr double longestRoundFeedSeconds = 20.0;  // a stream that emits nothing in this much speech is broken

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The model a meeting's live streams run on (the benchmarks' model argument).
enum class LiveModel { small = 0, meeting = 1 };

// One engine of a meeting's live streams: loaded, with what its recogniser did.
struct LiveEngine {
    const char* name;
    bench::RecognitionStats stats;
    std::unique_ptr<WhisperTranscriptionEngine> engine;
    int streams = 0;  // how many of the meeting's streams it serves

    LiveEngine(LiveModel model, const char* engineName, int threads, bool forceFullWindow) : name(engineName)
    {
        engine = model == LiveModel::meeting ? bench::meetingModelEngine(threads, forceFullWindow, stats)
                                             : bench::smallEnEngine(threads, forceFullWindow, stats);
        bench::loadEngine(*engine);
    }
};

// One live stream: its processor on its engine, and the speech it is fed.
class LiveStream {
public:
    LiveStream(const QString& label, LiveEngine& engine, const WhisperStreamProcessor::Preset& preset, std::uint32_t seed)
        : m_stats(engine.stats), m_pcm(bench::speechPcm(sourceSeconds, seed))
    {
        WhisperStreamProcessor::Callbacks callbacks;
        callbacks.onError = [stats = &m_stats](QString message) -> QCoro::Task<> {
            stats->error = message;
            co_return;
        };
        m_processor = std::make_unique<WhisperStreamProcessor>(
            WhisperStreamProcessor::Configuration::forStream(label, *engine.engine, preset), std::move(callbacks),
            [](const QString&) {});
        engine.streams += 1;
    }

    ~LiveStream()
    {
        // An abandoned chunk still runs on the recogniser's thread; its coroutines end before the engine goes.
        m_processor->cancel();
        bench::pumpUntil([this] { return m_stats.inFlight == 0; });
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

    void resetFed() { m_fedSamples = 0; }

    const bench::RecognitionStats& stats() const { return m_stats; }
    double fedSeconds() const { return double(m_fedSamples) / sampleRate; }
    const WhisperStreamProcessor& processor() const { return *m_processor; }

private:
    bench::RecognitionStats& m_stats;
    std::unique_ptr<WhisperStreamProcessor> m_processor;
    QByteArray m_pcm;
    qsizetype m_position = 0;
    qint64 m_fedSamples = 0;
};

// A meeting's live streams, "Me" first, each looping over its own speech, on the engines and preset the session
// gives them for the model. The streams are held after the engines, so they go first.
class LiveMeeting {
public:
    LiveMeeting(LiveModel model, int streamCount, int threads, bool forceFullWindow)
    {
        static const QString labels[] = {QStringLiteral("Me"), QStringLiteral("Them")};
        static const char* smallEngineNames[] = {"me", "them"};
        const bool shared = model == LiveModel::meeting;
        const auto preset = shared ? WhisperStreamProcessor::Preset::large() : WhisperStreamProcessor::Preset::small();
        for (int i = 0; i < streamCount; ++i) {
            if (i == 0 || !shared)
                m_engines.push_back(std::make_unique<LiveEngine>(model, shared ? "meeting" : smallEngineNames[i], threads,
                                                                 forceFullWindow));
            m_streams.push_back(std::make_unique<LiveStream>(labels[i], *m_engines.back(), preset, std::uint32_t(7 + i)));
        }
    }

    LiveMeeting(const LiveMeeting&) = delete;
    LiveMeeting& operator=(const LiveMeeting&) = delete;

    const std::vector<std::unique_ptr<LiveStream>>& streams() const { return m_streams; }
    const std::vector<std::unique_ptr<LiveEngine>>& engines() const { return m_engines; }

    // Starts the figures afresh; an error already met is kept.
    void resetCounts()
    {
        for (auto& engine : m_engines) {
            const QString error = engine->stats.error;
            engine->stats = bench::RecognitionStats{};
            engine->stats.error = error;
        }
        for (auto& stream : m_streams)
            stream->resetFed();
    }

private:
    std::vector<std::unique_ptr<LiveEngine>> m_engines;
    std::vector<std::unique_ptr<LiveStream>> m_streams;
};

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

// Time per chunk of each engine and, where the audio waits for its recognition rather than arriving at its own
// pace (a paced stream's recogniser cannot be busy for longer than the audio lasts), its real-time factor.
void reportPerEngine(benchmark::State& state, const LiveMeeting& meeting, bool factors)
{
    const double streamSeconds = meeting.streams().front()->fedSeconds();
    for (const auto& engine : meeting.engines()) {
        const bench::RecognitionStats& s = engine->stats;
        const std::string name = engine->name;
        const double busy = s.busySecondsSoFar();
        state.counters[name + "_chunk_ms"] = s.calls > 0 ? 1e3 * busy / s.calls : 0.0;
        if (factors)
            state.counters["RTF_" + name] = busy / std::max(1e-9, engine->streams * streamSeconds);
    }
    const bench::RecognitionStats& first = meeting.engines().front()->stats;
    state.counters["chunk_audio_s"] = first.calls > 0 ? first.audioSeconds / first.calls : 0.0;
    state.counters["tokens_per_chunk"] = first.calls > 0 ? double(first.tokens) / first.calls : 0.0;
}

void BM_LiveKeepUp(benchmark::State& state)
{
    const int threads = int(state.range(0));
    LiveMeeting meeting(LiveModel(state.range(3)), int(state.range(1)), threads, state.range(2) == 0);
    const auto& streams = meeting.streams();
    const auto round = [&streams] {
        for (auto& stream : streams)
            stream->feedUntilChunk();
        bench::pumpUntil([&streams] { return allIdle(streams); });
    };
    // The first chunk of each stream touches the weights and buffers for the first time: not part of the figures.
    round();
    meeting.resetCounts();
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
    reportPerEngine(state, meeting, true);
    const double rtf = wall / streams.front()->fedSeconds();
    state.counters["RTF_both"] = rtf;
    // What the machine gave the process, and what the work cost whatever it was given (the pool's spinning
    // included): on a busy machine these tell a slow machine from slow work.
    state.counters["cpu_per_wall"] = cpu / wall;
    state.counters["cpu_s_per_audio_s"] = cpu / streams.front()->fedSeconds();
    state.counters["keeps_up"] = rtf < 1.0 ? 1 : 0;
    state.counters["backlog_5min_s"] =
        double(streams.size()) * std::max(0.0, backlogHorizonSeconds * (1.0 - 1.0 / rtf));
    bench::reportMachine(state);
}

void BM_LiveBacklogPaced(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const qint64 pieces = qint64(state.range(1)) * std::llround(sampleRate) / pieceSamples;
    LiveMeeting meeting(LiveModel(state.range(3)), 2, threads, state.range(2) == 0);
    const auto& streams = meeting.streams();
    const auto backlog = [&streams] {
        qint64 samples = 0;
        for (const auto& stream : streams)
            samples += stream->processor().backlogSamples();
        return double(samples) / sampleRate;
    };
    const auto waiting = [&streams] {
        int chunks = 0;
        for (const auto& stream : streams)
            chunks += stream->processor().pendingChunkCount();
        return chunks;
    };
    double largest = 0.0;
    int mostWaiting = 0;
    const bench::CpuShare cpu;
    const double cpuStart = bench::cpuSeconds();
    for (auto _ : state) {
        qint64 fed = 0;
        QElapsedTimer clock;
        clock.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // Every piece whose last sample has been spoken by now, as the capture would have delivered it.
            const qint64 due = std::min(pieces, clock.elapsed() * qint64(sampleRate) / 1000 / pieceSamples);
            for (; fed < due; ++fed)
                for (const auto& stream : streams)
                    stream->feedPiece();
            largest = std::max(largest, backlog());
            mostWaiting = std::max(mostWaiting, waiting());
        });
        tick.start(10);
        bench::pumpUntil([&] { return fed >= pieces; });
    }
    state.counters["cpu_per_wall"] = cpu.share();
    state.counters["cpu_s_per_audio_s"] = (bench::cpuSeconds() - cpuStart) / double(state.range(1));
    if (const QString error = firstError(streams); !error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    reportPerEngine(state, meeting, false);
    state.counters["backlog_end_s"] = backlog();
    state.counters["backlog_max_s"] = largest;
    state.counters["chunks_waiting_end"] = waiting();
    state.counters["chunks_waiting_max"] = mostWaiting;
    double dropped = 0.0;
    for (const auto& stream : streams)
        dropped += double(stream->processor().droppedSampleCount()) / sampleRate;
    state.counters["dropped_s"] = dropped;
    bench::reportMachine(state);
}

}  // namespace

BENCHMARK(BM_LiveKeepUp)
    ->ArgNames({"threads", "streams", "context", "model"})
    ->Args({2, 1, 1, 0})->Args({2, 2, 1, 0})->Args({2, 2, 0, 0})
    ->Args({4, 1, 1, 0})->Args({4, 2, 1, 0})
    ->Args({8, 1, 1, 0})->Args({8, 2, 1, 0})->Args({8, 2, 0, 0})
    ->Args({2, 1, 1, 1})->Args({2, 2, 1, 1})
    ->Args({4, 1, 1, 1})->Args({4, 2, 1, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LiveBacklogPaced)
    ->ArgNames({"threads", "seconds", "context", "model"})
    ->Args({2, 300, 1, 0})->Args({8, 300, 1, 0})->Args({2, 300, 0, 0})
    ->Args({2, 120, 1, 1})->Args({4, 120, 1, 1})
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
