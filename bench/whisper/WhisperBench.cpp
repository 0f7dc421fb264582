// Figures for the recogniser at small.en size (12 + 12 layers, width 768, 51864 tokens, random weights):
//   Sgemm        the BLAS library's own rate on 2048³, the yardstick for the encoder (target: encoder ≥ half of it)
//   Encoder30s   one full 30 s window through the encoder
//   DecoderToken one greedy token after 24 with a full window of audio states, at small.en and base.en sizes and 1,
//                2, 4 and 8 threads: time per token, bytes read per token, the bandwidth that makes, the machine's own
//                read bandwidth at the same thread count (target: ≥ 70 % of it at 4 and 8 threads) and the CPU
//                seconds per wall second the step costs
//   Window30s    features, encoder and 100 decoded tokens of a 30 s window (target < 3 s on 8 cores)
//   Chunk4s      a 4 s live chunk with 15 tokens, reduced and full encoder context (target < 0.5 s reduced), and
//                the share of tokens the reduced context decodes as the full one does (with random weights this
//                shows only that the two contexts diverge; their effect on real speech needs the real model)
// each at 2 and 8 threads, with the CPU seconds per wall second they cost (the sgemm yardstick apart), and the peak
// resident memory against the weights' size (target ≤ 1.3×). Before all that, the CPU time the process spends
// starting and idling, which shows whether a library spins threads of its own. Whether a meeting's live
// transcription keeps up (LiveKeepUp, LiveBacklogPaced) is in LiveKeepUpBench.cpp.
#include "BenchCheckpoint.h"
#include "CheckpointRun.h"
#include "CpuShare.h"
#include "TinyWhisperCheckpoint.h"
#include "WhisperTestAudio.h"

#include "speech/models/ModelPaths.h"
#include "speech/whisper/Blas.h"
#include "speech/whisper/ComputePool.h"
#include "speech/whisper/WhisperEncoder.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperTextDecoder.h"
#include "speech/whisper/WhisperWindowTranscriber.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <memory>

using namespace vesk;
using bench::CpuShare;
using bench::cpuSeconds;

namespace {

// A random-weight model of a published variant's dimensions, loaded once per run from its bench checkpoint.
struct BenchModel {
    std::shared_ptr<const WhisperModel> model;
    double weightBytes = 0.0;

    explicit BenchModel(const bench::BenchCheckpoint& checkpoint)
        : model(WhisperModel::load(checkpoint.folder())), weightBytes(checkpoint.weightBytes())
    {
    }
};

BenchModel& small()
{
    static BenchModel instance(bench::smallEnCheckpoint());
    return instance;
}

BenchModel& base()
{
    static BenchModel instance(bench::baseEnCheckpoint());
    return instance;
}

// The recogniser calls BLAS from its own threads with the library's threading off; the sgemm yardstick lets the
// library use as many threads of its own as the recogniser would.
double sgemmRate(int threads, int repeats)
{
    constexpr int n = 2048;
    static const std::vector<float> a(static_cast<std::size_t>(n) * n, 0.5f), b(a.size(), 0.25f);
    std::vector<float> c(a.size());
    Blas::setThreadCount(threads);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        Blas::gemm(Blas::Transpose::yes, n, n, n, 1.0f, a.data(), n, b.data(), n, 0.0f, c.data(), n);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Blas::setThreadCount(1);
    return repeats * 2.0 * n * n * static_cast<double>(n) * 1e-9 / seconds;
}

void reportMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_GB"] = static_cast<double>(usage.ru_maxrss) / (1024.0 * 1024.0);
    state.counters["peak_over_weights"] = static_cast<double>(usage.ru_maxrss) * 1024.0 / small().weightBytes;
}

void BM_Sgemm(benchmark::State& state)
{
    double rate = 0.0;
    for (auto _ : state)
        rate = sgemmRate(static_cast<int>(state.range(0)), 1);
    state.counters["GFLOPs"] = rate;
}

void BM_Encoder30s(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    ComputePool pool(threads);
    const auto& model = *small().model;
    const auto audio = test::testAudio(480000);
    const auto features = model.frontEnd().compute(pool, audio.constData(), audio.size(), 3000);
    double seconds = 0.0;
    const CpuShare cpu;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(WhisperEncoder::encode(model, pool, features, 3000));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cpu_per_wall"] = cpu.share();
    const double gflops = WhisperEncoder::floatingPointOperations(model, 3000) * 1e-9 * static_cast<double>(state.iterations()) / seconds;
    state.counters["GFLOPs"] = gflops;
    // The same thread count's sgemm rate, measured on the spot so both see the same machine load.
    const double sgemm = sgemmRate(threads, 4);
    state.counters["sgemm_GFLOPs"] = sgemm;
    state.counters["share_of_sgemm"] = gflops / sgemm;
    reportMemory(state);
}

// Bytes one greedy step reads: every decoder weight once, the keys and values of the tokens seen and of the
// window's audio, and the whole output projection.
double decoderBytesPerToken(const WhisperModel& model, std::int64_t positions, int length)
{
    const auto& d = model.dimensions();
    const double w = d.modelWidth;
    const double attention = 4 * (w * w + w);  // query, key, value, output (the key's missing bias is noise)
    const double crossQueryAndOutput = 2 * (w * w + w);
    const double feedForward = 2 * w * d.decoderFfn + d.decoderFfn + w;
    const double norms = 3 * 2 * w;
    const double caches = 2 * w * (length + 1) + 2 * w * static_cast<double>(positions);
    const double perLayer = attention + crossQueryAndOutput + feedForward + norms + caches;
    const double outside = 2 * w /* embedding and position rows */ + 2 * w /* final norm */ + w * d.vocabularySize;
    return sizeof(float) * (d.decoderLayers * perLayer + outside);
}

// The machine's read bandwidth at a thread count: a sum over a buffer far larger than the last-level cache, on the
// same pool the decoder uses, counting the bytes read.
double readBandwidth(ComputePool& pool)
{
    constexpr std::size_t minimumBytes = std::size_t{1} << 30;
    constexpr std::size_t maximumBytes = std::size_t{2} << 30;
    const long cache = std::max(0L, sysconf(_SC_LEVEL3_CACHE_SIZE));
    const std::size_t bytes = std::clamp(static_cast<std::size_t>(cache) * 4, minimumBytes, maximumBytes);
    static std::vector<float> buffer;
    if (buffer.size() * sizeof(float) != bytes)
        buffer.assign(bytes / sizeof(float), 1.0f);
    constexpr int lanes = 16;  // independent sums, so the loop is limited by loads and not by additions
    constexpr std::int64_t block = 1 << 16;
    const auto blocks = static_cast<std::int64_t>(buffer.size()) / block;
    std::atomic<double> total{0.0};
    double best = 0.0;
    for (int repeat = 0; repeat < 3; ++repeat) {
        const auto start = std::chrono::steady_clock::now();
        pool.parallelFor(blocks, 1, [&](std::int64_t begin, std::int64_t end) {
            float sums[lanes] = {};
            for (const float* p = buffer.data() + begin * block; p < buffer.data() + end * block; p += lanes) {
                for (int l = 0; l < lanes; ++l)
                    sums[l] += p[l];
            }
            double sum = 0.0;
            for (float v : sums)
                sum += v;
            total.fetch_add(sum);
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, static_cast<double>(blocks * block) * sizeof(float) / seconds);
    }
    benchmark::DoNotOptimize(total.load());
    return best;
}

// One greedy step of small.en (0) or base.en (1) dimensions after 24 tokens, against a full window of audio.
void BM_DecoderToken(benchmark::State& state)
{
    constexpr int context = 24;
    const auto& model = *(state.range(0) == 0 ? small() : base()).model;
    const int threads = static_cast<int>(state.range(1));
    ComputePool pool(threads);
    const auto& d = model.dimensions();
    WhisperTextDecoder decoder(model, pool);
    decoder.setAudio(std::vector<float>(static_cast<std::size_t>(d.audioContext) * d.modelWidth, 0.1f), d.audioContext);
    QList<int> prompt;
    for (int i = 0; i < context; ++i)
        prompt.append(i + 1);
    decoder.advance(prompt, {context - 1});
    const CpuShare cpu;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        decoder.truncate(context);
        benchmark::DoNotOptimize(decoder.advance({42}, {0}));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cpu_per_wall"] = cpu.share();
    const double perToken = wall / static_cast<double>(state.iterations());
    const double bytes = decoderBytesPerToken(model, d.audioContext, context);
    const double bandwidth = readBandwidth(pool);
    state.counters["token_ms"] = perToken * 1e3;
    state.counters["MB_per_token"] = bytes * 1e-6;
    state.counters["GBps"] = bytes / perToken * 1e-9;
    state.counters["read_GBps"] = bandwidth * 1e-9;
    state.counters["share_of_read"] = bytes / perToken / bandwidth;
}

void transcribeBenchmark(benchmark::State& state, std::int64_t samples, int tokens, bool reduced)
{
    const int threads = static_cast<int>(state.range(0));
    ComputePool pool(threads);
    const auto& model = *small().model;
    const auto audio = test::testAudio(samples);
    auto options = test::fixedLengthOptions(tokens, model.specials().endOfText);
    options.reducedEncoderContext = reduced;
    WhisperWindowTranscriber transcriber(model, pool);
    int decoded = 0;
    const CpuShare cpu;
    for (auto _ : state) {
        const auto result = transcriber.transcribe(audio.constData(), audio.size(), options);
        decoded = static_cast<int>(result.tokens.size());
    }
    state.counters["cpu_per_wall"] = cpu.share();
    state.counters["tokens"] = decoded;
    state.counters["encoder_frames"] = transcriber.encoderFrames(samples, reduced);
    if (reduced) {
        // The effect on output: the share of tokens that the reduced context decodes as the full window does.
        auto fullOptions = options;
        fullOptions.reducedEncoderContext = false;
        const auto shortRun = transcriber.transcribe(audio.constData(), audio.size(), options).tokens;
        const auto fullRun = transcriber.transcribe(audio.constData(), audio.size(), fullOptions).tokens;
        int same = 0;
        for (qsizetype i = 0; i < std::min(shortRun.size(), fullRun.size()); ++i)
            same += shortRun[i] == fullRun[i] ? 1 : 0;
        state.counters["tokens_as_full"] = fullRun.isEmpty() ? 1.0 : static_cast<double>(same) / static_cast<double>(fullRun.size());
    }
    // Real-time factor: seconds of computing per second of audio.
    state.counters["RTF"] = benchmark::Counter(static_cast<double>(samples) / 16000.0 * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    reportMemory(state);
}

void BM_Window30s(benchmark::State& state)
{
    transcribeBenchmark(state, 480000, 100, false);
}

void BM_Chunk4sReduced(benchmark::State& state)
{
    transcribeBenchmark(state, 64000, 15, true);
}

void BM_Chunk4sFull(benchmark::State& state)
{
    transcribeBenchmark(state, 64000, 15, false);
}

}  // namespace

BENCHMARK(BM_Sgemm)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encoder30s)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DecoderToken)->ArgNames({"model", "threads"})->ArgsProduct({{0, 1}, {1, 2, 4, 8}})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Window30s)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Chunk4sReduced)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Chunk4sFull)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

namespace {

// What the process spends before and just after main begins, when nothing has been asked of it yet: a library that
// starts spinning threads as it loads shows here.
void reportStartCost()
{
    constexpr auto idle = std::chrono::milliseconds(300);
    const double before = cpuSeconds();
    std::this_thread::sleep_for(idle);
    const double during = cpuSeconds() - before;
    // On the error stream, so that the benchmark's own output stays machine-readable.
    std::fprintf(stderr, "start-up: %.3f CPU s before main, %.3f CPU s per wall s idle after it\n", before,
                 during / std::chrono::duration<double>(idle).count());
}

std::optional<QString> option(int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return std::nullopt;
}

bool flag(int argc, char** argv, const char* name)
{
    return std::any_of(argv + 1, argv + argc, [name](const char* a) { return std::strcmp(a, name) == 0; });
}

}  // namespace

// bench_whisper [benchmark options]                 the figures above
// bench_whisper --transcribe FILE.wav [--model FOLDER | --variant NAME] [--threads N]
//                                                   an installed real checkpoint on a recording: text and real-time factor
// bench_whisper --check-tiny-checkpoint-run         the same on a tiny random checkpoint, checked (run by ctest)
int main(int argc, char** argv)
{
    reportStartCost();
    // The live benchmarks run the stream processors and engines on this thread's event loop, as the session does.
    QCoreApplication app(argc, argv);
    if (flag(argc, argv, "--check-tiny-checkpoint-run"))
        return bench::checkTinyCheckpointRun();
    if (const auto wav = option(argc, argv, "--transcribe")) {
        bench::CheckpointRun run;
        run.wav = *wav;
        run.modelFolder = option(argc, argv, "--model").value_or(QString());
        run.variant = option(argc, argv, "--variant").value_or(QLatin1String(ModelPaths::dictationVariant));
        run.threads = option(argc, argv, "--threads").value_or(QString()).toInt();
        return bench::runCheckpoint(run) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
