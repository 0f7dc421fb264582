// One window of the pass over a meeting's saved audio after Stop: 20 s of one stream handed to the engine as the
// pass hands it on each model (on small.en with the 0.8 s of trailing silence and the no-speech threshold the pass
// uses, on the multilingual meeting model with the threshold alone), into the real recogniser on a random-weight
// checkpoint of that model's published shape, which computes the log-mel features, encodes the full 30 s window and
// decodes what speech of the window's length gives (3 tokens a second and the end of text).
// Arguments: threads of the recogniser; model (0: small.en, which an English meeting's pass runs on; 1: the
// multilingual meeting model, 32 encoder and 4 decoder layers, width 1280, 128 mel bins). Per window: the wall time
// (window_ms), the real-time factor (wall time / the window's 20 s), the decoding steps, the CPU seconds per wall
// second and per second of audio (the figure that holds on a shared machine), the CPUs the process may use and the 1-minute load average at the end. Run the 2-thread figures under
// `taskset -c 0-1` and the 4-thread ones under `taskset -c 0-3`.
#include "BenchEngine.h"
#include "CpuShare.h"

#include "meeting/transcript/ArchiveAudio.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/WhisperTranscriptionEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <exception>

using namespace vesk;

namespace {

constexpr std::uint32_t windowSeed = 13;
constexpr double windowSeconds = double(ArchiveAudio::windowSamples) / double(ArchiveAudio::sampleRate);

QCoro::Task<> transcribeWindow(WhisperTranscriptionEngine* engine, QVector<float> samples, std::exception_ptr* failure,
                               bool* done)
{
    try {
        co_await engine->transcribe(std::move(samples), false, SpeechEngines::archiveNoSpeechThreshold);
    } catch (...) {
        *failure = std::current_exception();
    }
    *done = true;
}

void BM_PassWindow(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const bool meetingModel = state.range(1) != 0;
    bench::RecognitionStats stats;
    auto engine = meetingModel ? bench::meetingModelEngine(threads, false, stats) : bench::smallEnEngine(threads, false, stats);
    bench::loadEngine(*engine);
    QVector<float> samples = WhisperStreamProcessor::pcm16ToFloatSamples(bench::speechPcm(windowSeconds, windowSeed));
    if (!meetingModel)
        samples.resize(samples.size() + SpeechEngines::trailingSilenceSamples, 0.0f);
    std::exception_ptr failure;
    const auto window = [&] {
        bool done = false;
        auto running = transcribeWindow(engine.get(), samples, &failure, &done);
        bench::pumpUntil([&] { return done; });
    };
    // The first window touches the weights and buffers for the first time: not part of the figures.
    window();
    stats = bench::RecognitionStats{};
    double wall = 0.0;
    const double cpuStart = bench::cpuSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        window();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double cpu = bench::cpuSeconds() - cpuStart;
    if (failure) {
        state.SkipWithError("the window could not be transcribed");
        return;
    }
    const double windows = double(state.iterations());
    state.counters["window_ms"] = 1e3 * wall / windows;
    state.counters["RTF"] = wall / windows / windowSeconds;
    state.counters["cpu_per_wall"] = cpu / wall;
    state.counters["cpu_s_per_audio_s"] = cpu / windows / windowSeconds;
    state.counters["steps"] = stats.calls > 0 ? double(stats.tokens) / stats.calls : 0.0;
    bench::reportMachine(state);
}

}  // namespace

BENCHMARK(BM_PassWindow)
    ->ArgNames({"threads", "model"})
    ->ArgsProduct({{2, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
