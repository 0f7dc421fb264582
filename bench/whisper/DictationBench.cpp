// The dictation path at small.en size: a take handed over as dictation hands it (16-bit PCM, with the 0.8 s of
// trailing silence the dictation path adds) through the engine dictation uses into the real recogniser on a
// random-weight small.en checkpoint, which computes the log-mel features, encodes the full 30 s window and decodes
// what speech of the take's length gives (3 tokens a second and the end of text: 33 steps for a 10 s take).
// Arguments: threads of the recogniser; seconds of the take; context (0: the full 30 s window, as dictation runs;
// 1: the context fitted to the take, for comparison only: random weights repeat one token, so whether it keeps the
// words shows only on a model that picks anew at each step, such as the pinned-token tests' one, where it does not).
// Per take: the wall time (take_ms), the CPU seconds it cost (cpu_s), the real-time factor (wall time / the take's
// audio), the CPU seconds per wall second, the CPUs the process may use and the 1-minute load average at the end. Run the 2-thread figure under `taskset -c 0-1`.
#include "BenchEngine.h"
#include "CpuShare.h"

#include "speech/SpeechEngines.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/WhisperTranscriptionEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <exception>
#include <optional>

using namespace vesk;

namespace {

constexpr std::uint32_t takeSeed = 11;

QCoro::Task<> transcribeTake(WhisperTranscriptionEngine* engine, QVector<float> samples,
                             WhisperTranscriptionEngine::EncoderContext context, std::exception_ptr* failure, bool* done)
{
    try {
        co_await engine->transcribe(std::move(samples), false, std::nullopt, context);
    } catch (...) {
        *failure = std::current_exception();
    }
    *done = true;
}

void BM_DictationTake(benchmark::State& state)
{
    const int threads = int(state.range(0));
    bench::RecognitionStats stats;
    auto engine = bench::smallEnEngine(threads, false, stats);
    bench::loadEngine(*engine);
    // What dictation hands the engine: the take's samples and the trailing silence it pads them with.
    QVector<float> samples = WhisperStreamProcessor::pcm16ToFloatSamples(bench::speechPcm(double(state.range(1)), takeSeed));
    samples.resize(samples.size() + SpeechEngines::trailingSilenceSamples, 0.0f);
    using Context = WhisperTranscriptionEngine::EncoderContext;
    const Context context = state.range(2) != 0 ? Context::fitted : Context::fullWindow;
    std::exception_ptr failure;
    const auto take = [&](Context c) {
        bool done = false;
        auto running = transcribeTake(engine.get(), samples, c, &failure, &done);
        bench::pumpUntil([&] { return done; });
    };
    // The first take touches the weights and buffers for the first time: not part of the figures.
    take(context);
    stats = bench::RecognitionStats{};
    double wall = 0.0;
    const double cpuStart = bench::cpuSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        take(context);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double cpu = bench::cpuSeconds() - cpuStart;
    if (failure) {
        state.SkipWithError("the take could not be transcribed");
        return;
    }
    const double takes = double(state.iterations());
    state.counters["take_ms"] = 1e3 * wall / takes;
    state.counters["cpu_s"] = cpu / takes;
    state.counters["RTF"] = wall / takes / double(state.range(1));
    state.counters["cpu_per_wall"] = cpu / wall;
    state.counters["steps"] = stats.calls > 0 ? double(stats.tokens) / stats.calls : 0.0;
    bench::reportMachine(state);
}

}  // namespace

BENCHMARK(BM_DictationTake)
    ->ArgNames({"threads", "seconds", "context"})
    ->Args({2, 10, 0})->Args({8, 10, 0})->Args({2, 10, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
