// Figures for the recogniser at small.en (12 + 12 layers, width 768) and base.en (6 + 6 layers, width 512)
// dimensions, 51864 tokens, random weights held in float16 as the recogniser holds every model:
//   Load         loading each model as every start and model switch does: with its float16 cache beside the
//                checkpoint (as the install writes it) and without (a model installed before there were caches, or
//                in a folder where none can be written: the load narrows the float32 checkpoint and writes the
//                cache); beside it the time to read the float16 weights from their file once (a load should cost
//                no more) and the peak memory the load adds (target ≤ 1.3× the float16 weights)
//   Memory       peak resident memory while loading the small.en model and transcribing one 30 s window, as a
//                multiple of its float16 weights (target ≤ 1.3×)
//   Accuracy     the largest logit difference to an exact float64 forward pass over the same checkpoint, and to one
//                over the same weights rounded to float16 (the arithmetic's own error, apart from the rounding's)
//   Sgemm        the BLAS library's own rate on 2048³, the yardstick for the encoder (the kernel family the
//                library runs is printed before the figures)
//   Encoder30s   one full 30 s window through the encoder at both sizes and 1, 4 and 8 threads, beside the sgemm
//                rate at the same thread count (target: ≥ 60 % of it); also the multilingual meeting model's encoder
//                (32 layers, width 1280, 128 mel bins, float16 checkpoint of about 1.6 GB) at 4 threads, to set
//                against small.en's
//   DecoderToken one greedy token after 24 with a full window of audio states, at both sizes and 1, 2, 4 and 8
//                threads: time per token, bytes read per token, the bandwidth that makes, the machine's own read
//                bandwidth at the same thread count (target: ≥ 75 % of it) and the CPU seconds per wall second
//   Window30s    features, encoder and 100 decoded tokens of a 30 s window (target < 3 s on 8 cores)
//   Chunk4s      a 4 s live chunk with 15 tokens, reduced and full encoder context (target < 0.5 s reduced), and
//                the share of tokens the reduced context decodes as the full one does (with random weights this
//                shows only that the two contexts diverge; their effect on real speech needs the real model)
// each with the CPU seconds per wall second it costs (the sgemm yardstick apart). Before all that, the CPU time
// the process spends starting and idling, which shows whether a library spins threads of its own. Whether a
// meeting's live transcription keeps up (LiveKeepUp, LiveBacklogPaced) is in LiveKeepUpBench.cpp.
#include "BenchCheckpoint.h"
#include "CheckpointRun.h"
#include "CpuShare.h"
#include "ReferenceForwardPass.h"
#include "ScratchFolders.h"
#include "TinyWhisperCheckpoint.h"
#include "WhisperTestAudio.h"

#include "speech/models/ModelPaths.h"
#include "speech/whisper/Blas.h"
#include "speech/whisper/ComputePool.h"
#include "speech/whisper/HalfKernels.h"
#include "speech/whisper/HalfWeightsCache.h"
#include "speech/whisper/WhisperEncoder.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperTextDecoder.h"
#include "speech/whisper/WhisperWindowTranscriber.h"

#include <QCoreApplication>
#include <QFile>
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
    const bench::BenchCheckpoint& checkpoint;
    std::shared_ptr<const WhisperModel> model;

    explicit BenchModel(const bench::BenchCheckpoint& c) : checkpoint(c), model(WhisperModel::load(c.folder())) {}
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

BenchModel& meetingModel()
{
    static BenchModel instance(bench::meetingCheckpoint());
    return instance;
}

// The size argument of the benchmarks below: 0 small.en, 1 base.en, 2 the multilingual meeting model.
BenchModel& sized(std::int64_t size)
{
    constexpr std::int64_t meetingSize = 2;
    if (size == meetingSize)
        return meetingModel();
    return size == 0 ? small() : base();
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
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').front().toDouble() * 1024.0;
    }
    return -1.0;
}

// Lowers the peak the kernel records (VmHWM) to the present size, so the next reading covers what follows only.
bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Seconds to read whole files once through the page cache, in large reads: what a load that reads its weights and
// does nothing else with them costs.
double readSeconds(const QStringList& paths)
{
    constexpr qint64 block = qint64(4) << 20;
    QByteArray buffer(block, Qt::Uninitialized);
    const auto start = std::chrono::steady_clock::now();
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1.0;
        while (file.read(buffer.data(), block) > 0)
            benchmark::DoNotOptimize(buffer.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Load(benchmark::State& state)
{
    const auto& checkpoint = state.range(0) == 0 ? bench::smallEnCheckpoint() : bench::baseEnCheckpoint();
    const bool cached = state.range(1) != 0;
    QStringList caches;
    for (const QString& file : checkpoint.tensorFiles())
        caches << HalfWeightsCache::pathFor(file);
    if (cached)
        WhisperModel::load(checkpoint.folder());
    double seconds = 0.0, peak = 0.0;
    const CpuShare cpu;
    for (auto _ : state) {
        if (!cached) {
            for (const QString& cache : caches)
                QFile::remove(cache);
        }
        const double before = statusBytes("VmRSS");
        if (!resetPeakMemory()) {
            state.SkipWithError("the peak resident size cannot be reset here");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(WhisperModel::load(checkpoint.folder()).get());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, statusBytes("VmHWM") - before);
    }
    state.counters["cpu_per_wall"] = cpu.share();
    const double load = seconds / static_cast<double>(state.iterations());
    const double read = readSeconds(caches);
    state.counters["load_s"] = load;
    state.counters["read_f16_s"] = read;
    state.counters["load_over_read"] = load / read;
    state.counters["peak_over_f16_weights"] = peak / checkpoint.halfWeightBytes();
}

// Loading the small.en model from its float32 checkpoint (narrowed to float16 on the way) and transcribing one 30 s
// window with 100 tokens: the peak resident memory this adds to the process, against the float16 weights.
void BM_Memory(benchmark::State& state)
{
    const auto& checkpoint = bench::smallEnCheckpoint();
    const auto audio = test::testAudio(480000);
    double peak = -1.0;
    for (auto _ : state) {
        const double before = statusBytes("VmRSS");
        if (!resetPeakMemory()) {
            state.SkipWithError("the peak resident size cannot be reset here");
            return;
        }
        {
            const auto model = WhisperModel::load(checkpoint.folder());
            ComputePool pool(static_cast<int>(state.range(0)));
            WhisperWindowTranscriber transcriber(*model, pool);
            const auto options = test::fixedLengthOptions(100, model->specials().endOfText);
            benchmark::DoNotOptimize(transcriber.transcribe(audio.constData(), audio.size(), options));
        }
        peak = statusBytes("VmHWM") - before;
    }
    state.counters["peak_GB"] = peak * 1e-9;
    state.counters["f16_weights_GB"] = checkpoint.halfWeightBytes() * 1e-9;
    state.counters["peak_over_f16_weights"] = peak / checkpoint.halfWeightBytes();
}

// The largest logit difference over the vocabulary after each of a few tokens, against a float64 forward pass of
// the exact checkpoint and of its weights rounded to float16, on 2 s of audio (the float64 pass is slow).
void BM_Accuracy(benchmark::State& state)
{
    constexpr int frames = 200;
    const BenchModel& m = sized(state.range(0));
    const auto& model = *m.model;
    const auto& d = model.dimensions();
    ComputePool pool(8);
    const auto audio = test::testAudio(frames * 160);
    const auto features = model.frontEnd().compute(pool, audio.constData(), audio.size(), frames);
    test::Matrix mel(frames, std::vector<double>(static_cast<std::size_t>(d.melBins)));
    for (int t = 0; t < frames; ++t)
        for (int c = 0; c < d.melBins; ++c)
            mel[static_cast<std::size_t>(t)][static_cast<std::size_t>(c)] = features[static_cast<std::size_t>(t * d.melBins + c)];
    const std::vector<int> tokens{model.specials().startOfTranscript, 300, 301, 302};
    double exact = 0.0, rounded = 0.0, largest = 0.0;
    for (auto _ : state) {
        const auto states = WhisperEncoder::encode(model, pool, features, frames);
        WhisperTextDecoder decoder(model, pool);
        decoder.setAudio(states, frames / 2);
        std::vector<std::vector<float>> logits;
        for (int token : tokens)
            logits.push_back(decoder.advance({token}, {0}));
        for (bool half : {false, true}) {
            test::ReferenceForwardPass reference(m.checkpoint.tensorFiles(), m.checkpoint.shape(), half);
            const auto referenceStates = reference.encode(mel);
            for (std::size_t n = 1; n <= tokens.size(); ++n) {
                const auto expected = reference.decode(std::vector<int>(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(n)), referenceStates);
                double worst = 0.0;
                for (std::size_t v = 0; v < expected.size(); ++v) {
                    worst = std::max(worst, std::abs(logits[n - 1][v] - expected[v]));
                    largest = std::max(largest, std::abs(expected[v]));
                }
                (half ? rounded : exact) = std::max(half ? rounded : exact, worst);
            }
        }
    }
    state.counters["logit_diff_to_f64"] = exact;
    state.counters["logit_diff_to_f64_f16_weights"] = rounded;
    state.counters["largest_logit"] = largest;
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
    const int threads = static_cast<int>(state.range(1));
    ComputePool pool(threads);
    const auto& model = *sized(state.range(0)).model;
    const auto audio = test::testAudio(480000);
    const auto features = model.frontEnd().compute(pool, audio.constData(), audio.size(), 3000);
    // Kept from window to window as the transcriber keeps it, so that after the first window what is timed is the
    // encoder's work and not the faulting-in of fresh memory.
    WhisperEncoder::Workspace workspace;
    double seconds = 0.0;
    const CpuShare cpu;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(WhisperEncoder::encode(model, pool, features, 3000, workspace).data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cpu_per_wall"] = cpu.share();
    const double gflops = WhisperEncoder::floatingPointOperations(model, 3000) * 1e-9 * static_cast<double>(state.iterations()) / seconds;
    state.counters["window_ms"] = seconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["GFLOPs"] = gflops;
    // The same thread count's sgemm rate, measured on the spot so both see the same machine load.
    const double sgemm = sgemmRate(threads, 4);
    state.counters["sgemm_GFLOPs"] = sgemm;
    state.counters["share_of_sgemm"] = gflops / sgemm;
}

// Bytes one greedy step reads: every decoder weight once (float16 matrices and embeddings, float32 biases and
// norms), the keys and values of the tokens seen (float32) and of the window's audio (float16), and the whole
// output projection.
double decoderBytesPerToken(const WhisperModel& model, std::int64_t positions, int length)
{
    constexpr double half = 2.0;
    constexpr double single = 4.0;
    const auto& d = model.dimensions();
    const double w = d.modelWidth;
    const double matrices = (4 * w * w /* self-attention */ + 2 * w * w /* cross query and output */ + 2 * w * d.decoderFfn) * half;
    const double vectors = (3 * w /* self biases */ + 2 * w /* cross biases */ + d.decoderFfn + w + 3 * 2 * w /* norms */) * single;
    const double caches = 2 * w * (length + 1) * single + 2 * w * static_cast<double>(positions) * half;
    const double outside = 2 * w * half /* embedding and position rows */ + 2 * w * single /* final norm */ + w * d.vocabularySize * half;
    return d.decoderLayers * (matrices + vectors + caches) + outside;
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

// One greedy step of small.en (0) or base.en (1) dimensions after 24 tokens, against a full window of audio. The
// step carries `tokens` tokens: two are the rows one step would carry if a meeting's two streams were decoded
// together (each weight row read once for both), so step_ms at 2 against twice step_ms at 1 bounds what that saves.
void BM_DecoderToken(benchmark::State& state)
{
    constexpr int context = 24;
    const auto& model = *sized(state.range(0)).model;
    const int threads = static_cast<int>(state.range(1));
    const auto tokens = static_cast<int>(state.range(2));
    ComputePool pool(threads);
    const auto& d = model.dimensions();
    WhisperTextDecoder decoder(model, pool);
    decoder.setAudio(std::vector<float>(static_cast<std::size_t>(d.audioContext) * d.modelWidth, 0.1f), d.audioContext);
    QList<int> prompt;
    for (int i = 0; i < context; ++i)
        prompt.append(i + 1);
    decoder.advance(prompt, {context - 1});
    QList<int> step;
    std::vector<int> logitRows;
    for (int i = 0; i < tokens; ++i) {
        step.append(42 + i);
        logitRows.push_back(i);
    }
    const CpuShare cpu;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        decoder.truncate(context);
        benchmark::DoNotOptimize(decoder.advance(step, logitRows));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cpu_per_wall"] = cpu.share();
    const double perStep = wall / static_cast<double>(state.iterations());
    const double bytes = decoderBytesPerToken(model, d.audioContext, context);
    const double bandwidth = readBandwidth(pool);
    state.counters["step_ms"] = perStep * 1e3;
    state.counters["token_ms"] = perStep * 1e3 / tokens;
    state.counters["MB_per_token"] = bytes * 1e-6;
    state.counters["GBps"] = bytes / perStep * 1e-9;
    state.counters["read_GBps"] = bandwidth * 1e-9;
    state.counters["share_of_read"] = bytes / perStep / bandwidth;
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

BENCHMARK(BM_Load)->ArgNames({"model", "cached"})->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Memory)->ArgName("threads")->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Accuracy)->ArgName("model")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Sgemm)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encoder30s)->ArgNames({"model", "threads"})->ArgsProduct({{0, 1}, {1, 2, 4, 8}})->Args({2, 2})->Args({2, 4})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DecoderToken)->ArgNames({"model", "threads", "tokens"})->ArgsProduct({{0, 1}, {1, 2, 4, 8}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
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
// bench_whisper --write-checkpoint small.en|base.en --root FOLDER
//                                                   a bench checkpoint kept below FOLDER, for timing other builds on it
int main(int argc, char** argv)
{
    bench::ScratchFolders::install();
    reportStartCost();
    // The live benchmarks run the stream processors and engines on this thread's event loop, as the session does.
    QCoreApplication app(argc, argv);
    if (flag(argc, argv, "--check-tiny-checkpoint-run"))
        return bench::checkTinyCheckpointRun();
    if (const auto variant = option(argc, argv, "--write-checkpoint")) {
        const QString folder = bench::writeCheckpoint(*variant, option(argc, argv, "--root").value_or(QStringLiteral(".")));
        std::printf("%s\n", folder.isEmpty() ? "unknown variant" : qPrintable(folder));
        return folder.isEmpty() ? 1 : 0;
    }
    if (const auto wav = option(argc, argv, "--transcribe")) {
        bench::CheckpointRun run;
        run.wav = *wav;
        run.modelFolder = option(argc, argv, "--model").value_or(QString());
        run.variant = option(argc, argv, "--variant").value_or(QLatin1String(ModelPaths::dictationVariant));
        run.threads = option(argc, argv, "--threads").value_or(QString()).toInt();
        return bench::runCheckpoint(run) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr, "BLAS kernels: %s\n", qPrintable(Blas::kernelName()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
