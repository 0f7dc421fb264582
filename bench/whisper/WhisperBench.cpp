// Figures for the recogniser at small.en size (12 + 12 layers, width 768, 51864 tokens, random weights):
//   Sgemm        the BLAS library's own rate on 2048³, the yardstick for the encoder (target: encoder ≥ half of it)
//   Encoder30s   one full 30 s window through the encoder
//   DecoderStep  one token with 100 tokens of context and a full window of audio states
//   Window30s    features, encoder and 100 decoded tokens of a 30 s window (target < 3 s on 8 cores)
//   Chunk4s      a 4 s live chunk with 15 tokens, reduced and full encoder context (target < 0.5 s reduced), and
//                the share of tokens the reduced context decodes as the full one does (with random weights this
//                shows only that the two contexts diverge; their effect on real speech needs the real model)
// each at 2 and 8 threads, and the peak resident memory against the weights' size (target ≤ 1.3×).
#include "TinyWhisperCheckpoint.h"
#include "WhisperTestAudio.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/WhisperEncoder.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperTextDecoder.h"
#include "speech/whisper/WhisperWindowTranscriber.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>

using namespace vesk;

namespace {

struct SmallModel {
    QTemporaryDir dir;
    std::shared_ptr<const WhisperModel> model;
    double weightBytes = 0.0;

    SmallModel()
    {
        test::TinyWhisperShape shape;
        shape.width = 768;
        shape.encoderLayers = shape.decoderLayers = 12;
        shape.encoderHeads = shape.decoderHeads = 12;
        shape.encoderFfn = shape.decoderFfn = 3072;
        shape.vocabularySize = 51864;
        const test::TinyWhisperCheckpoint checkpoint(shape);
        for (const auto& [name, shape] : checkpoint.tensors()) {
            double count = 1.0;
            for (auto d : shape)
                count *= static_cast<double>(d);
            weightBytes += count * sizeof(float);
        }
        const QString folder = checkpoint.writeVariant(dir.filePath("checkpoint"), dir.filePath("models"), "small.en");
        QDir(dir.filePath("checkpoint")).removeRecursively();
        model = WhisperModel::load(folder);
    }
};

SmallModel& small()
{
    static SmallModel instance;
    return instance;
}

// The recogniser calls BLAS from its own threads with the library's threading off; the sgemm yardstick lets the
// library use as many threads of its own as the recogniser would.
double sgemmRate(int threads, int repeats)
{
    constexpr int n = 2048;
    static const std::vector<float> a(static_cast<std::size_t>(n) * n, 0.5f), b(a.size(), 0.25f);
    std::vector<float> c(a.size());
    openblas_set_num_threads(threads);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, n, n, 1.0f, a.data(), n, b.data(), n, 0.0f, c.data(), n);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    openblas_set_num_threads(1);
    return repeats * 2.0 * n * n * static_cast<double>(n) * 1e-9 / seconds;
}

RecognitionOptions fixedLengthOptions(int tokens, bool reduced)
{
    RecognitionOptions o;
    o.sampleLength = tokens;
    o.temperatureFallbackCount = 0;
    o.compressionRatioThreshold.reset();
    o.logProbThreshold.reset();
    o.firstTokenLogProbThreshold.reset();
    o.noSpeechThreshold.reset();
    o.reducedEncoderContext = reduced;
    // Random weights end early or never; keeping the end of text out makes every run decode exactly `tokens`.
    o.suppressTokens = {small().model->specials().endOfText};
    return o;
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
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(WhisperEncoder::encode(model, pool, features, 3000));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double gflops = WhisperEncoder::floatingPointOperations(model, 3000) * 1e-9 * static_cast<double>(state.iterations()) / seconds;
    state.counters["GFLOPs"] = gflops;
    // The same thread count's sgemm rate, measured on the spot so both see the same machine load.
    const double sgemm = sgemmRate(threads, 4);
    state.counters["sgemm_GFLOPs"] = sgemm;
    state.counters["share_of_sgemm"] = gflops / sgemm;
    reportMemory(state);
}

void BM_DecoderStep(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    ComputePool pool(threads);
    const auto& model = *small().model;
    const auto& d = model.dimensions();
    WhisperTextDecoder decoder(model, pool);
    decoder.setAudio(std::vector<float>(static_cast<std::size_t>(d.audioContext) * d.modelWidth, 0.1f), d.audioContext);
    QList<int> context;
    for (int i = 0; i < 100; ++i)
        context.append(i + 1);
    decoder.advance(context, {99});
    for (auto _ : state) {
        decoder.truncate(100);
        benchmark::DoNotOptimize(decoder.advance({42}, {0}));
    }
    state.counters["GFLOPs"] = benchmark::Counter(WhisperTextDecoder::floatingPointOperationsPerToken(model, d.audioContext, 100) * 1e-9
                                                      * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    reportMemory(state);
}

void transcribeBenchmark(benchmark::State& state, std::int64_t samples, int tokens, bool reduced)
{
    const int threads = static_cast<int>(state.range(0));
    ComputePool pool(threads);
    const auto& model = *small().model;
    const auto audio = test::testAudio(samples);
    const auto options = fixedLengthOptions(tokens, reduced);
    WhisperWindowTranscriber transcriber(model, pool);
    int decoded = 0;
    for (auto _ : state) {
        const auto result = transcriber.transcribe(audio.constData(), audio.size(), options);
        decoded = static_cast<int>(result.tokens.size());
    }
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
BENCHMARK(BM_DecoderStep)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Window30s)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Chunk4sReduced)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Chunk4sFull)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
