// How long a user waits after a dictation take, today's way and the stretch way, side by side in one run: a take
// of spoken stretches with sentence pauses between them (0.8 s of silence) plays in real time, in
// buffers of the size the capture delivers, into the stretch recogniser dictation uses; at the end of the take the
// clock starts and stops when the text is there. Today's way recognises the whole take only then; the stretch way
// has recognised in the background the stretches that spare the release a window and is left with the rest. Both run
// through the engine dictation uses on the random-weight small.en checkpoint (every piece decoding what speech of
// its length gives, with the 0.8 s of trailing silence dictation adds), each iteration one take of each kind in
// alternating order. The microphone's stop pause, the same for both, is not counted.
// Arguments: threads of the recogniser, seconds of the take; at one thread a window takes longer than the pauses are
// apart on most machines, and a minute's take needs three windows recognised whole. Counters: the wait after the take (whole_ms,
// stretches_ms, the worst stretches wait), their ratio, the stretches recognised in the background, floor_ms (the
// wait for the last second of speech alone, played the same way: the full-window encoder that every release
// pays, below which no stretching goes), the CPUs the process may use and the 1-minute load average. Run:
//   taskset -c 0,1 bench_whisper --benchmark_filter='BM_DictationLatency'
#include "BenchEngine.h"

#include "dictation/DictationStretchRecognizer.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/WhisperTranscriptionEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <exception>

using namespace vesk;

namespace {

constexpr int latencyBytesPerSecond = 32000;
constexpr qsizetype captureBufferBytes = 2048 * 2;  // the capture's tap buffer
constexpr double stretchSeconds[] = {3.0, 2.8, 2.6};
constexpr double pauseSeconds = 0.8;

// Stretches of 3.0, 2.8 and 2.6 s of speech in turn with sentence pauses between them, the last one cut short so
// that the take lasts `seconds`.
QByteArray dictatedTake(double seconds)
{
    const qsizetype total = qsizetype(seconds * latencyBytesPerSecond) & ~qsizetype(1);
    QByteArray take;
    std::uint32_t seed = 21;
    for (int i = 0; take.size() < total; ++i) {
        if (!take.isEmpty())
            take.append(QByteArray(qsizetype(pauseSeconds * latencyBytesPerSecond), '\0'));
        take.append(bench::speechPcm(stretchSeconds[i % std::size(stretchSeconds)], seed++));
    }
    take.truncate(total);
    return take;
}

QCoro::Task<QString> recogniseAsDictation(WhisperTranscriptionEngine* engine, QByteArray pcm, std::stop_token stop)
{
    QVector<float> samples = WhisperStreamProcessor::pcm16ToFloatSamples(pcm);
    samples.resize(samples.size() + SpeechEngines::trailingSilenceSamples, 0.0f);
    QString text = co_await engine->transcribe(std::move(samples), false, std::nullopt,
                                               WhisperTranscriptionEngine::EncoderContext::fullWindow, std::move(stop));
    co_return text;
}

QCoro::Task<> finishTake(DictationStretchRecognizer* stretches, quint64 take, QByteArray pcm,
                         std::exception_ptr* failure, bool* done)
{
    try {
        co_await stretches->finish(take, std::move(pcm));
    } catch (...) {
        *failure = std::current_exception();
    }
    *done = true;
}

// Plays `pcm` in real time into the recogniser (none: into nothing, as today), then returns the seconds from the end
// of the take to its text.
double dictate(DictationStretchRecognizer& stretches, const QByteArray& pcm, bool watchWhileSpeaking,
               std::exception_ptr* failure, int* background)
{
    const quint64 take = stretches.beginTake();
    QElapsedTimer clock;
    clock.start();
    for (qsizetype offset = 0; offset < pcm.size(); offset += captureBufferBytes) {
        const qsizetype end = std::min(pcm.size(), offset + captureBufferBytes);
        const qint64 due = end * 1000 / latencyBytesPerSecond;
        bench::pumpUntil([&] { return clock.elapsed() >= due; });
        if (watchWhileSpeaking)
            stretches.append(take, pcm.mid(offset, end - offset));
    }
    stretches.closeTake();
    *background = stretches.backgroundStretches();
    QElapsedTimer wait;
    wait.start();
    bool done = false;
    auto finishing = finishTake(&stretches, watchWhileSpeaking ? take : take + 1, pcm, failure, &done);
    bench::pumpUntil([&] { return done; });
    const double seconds = double(wait.nsecsElapsed()) * 1e-9;
    stretches.discard();
    return seconds;
}

void BM_DictationLatency(benchmark::State& state)
{
    bench::RecognitionStats stats;
    auto engine = bench::smallEnEngine(int(state.range(0)), false, stats);
    bench::loadEngine(*engine);
    SpeechEngines::flags().dictationModelLoaded = true;
    WhisperTranscriptionEngine* recogniser = engine.get();
    DictationStretchRecognizer stretches([recogniser](QByteArray pcm, std::stop_token stop) {
        return recogniseAsDictation(recogniser, std::move(pcm), std::move(stop));
    });
    const QByteArray take = dictatedTake(double(state.range(1)));
    std::exception_ptr failure;
    int background = 0;
    // The first take touches the weights and buffers for the first time: left out of the figures.
    dictate(stretches, take.left(latencyBytesPerSecond), false, &failure, &background);
    double whole = 0.0;
    double stretched = 0.0;
    double worstStretched = 0.0;
    double floor = 0.0;
    int pieces = 0;
    bool stretchesFirst = false;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool watch = (turn == 0) == stretchesFirst;
            const double seconds = dictate(stretches, take, watch, &failure, &pieces);
            if (watch) {
                stretched += seconds;
                worstStretched = std::max(worstStretched, seconds);
                background = pieces;
            } else {
                whole += seconds;
            }
        }
        stretchesFirst = !stretchesFirst;
        // The least any release can be left with: the full window's encoder and a few steps for a second of speech.
        floor += dictate(stretches, take.right(latencyBytesPerSecond), false, &failure, &pieces);
    }
    SpeechEngines::flags().dictationModelLoaded = false;
    if (failure) {
        state.SkipWithError("a take could not be transcribed");
        return;
    }
    const double takes = double(state.iterations());
    state.counters["take_s"] = double(take.size()) / latencyBytesPerSecond;
    state.counters["whole_ms"] = 1e3 * whole / takes;
    state.counters["stretches_ms"] = 1e3 * stretched / takes;
    state.counters["stretches_worst_ms"] = 1e3 * worstStretched;
    state.counters["ratio"] = whole > 0.0 ? stretched / whole : 0.0;
    state.counters["floor_ms"] = 1e3 * floor / takes;
    state.counters["background"] = background;
    bench::reportMachine(state);
}

}  // namespace

BENCHMARK(BM_DictationLatency)
    ->ArgNames({"threads", "seconds"})
    ->Args({1, 10})->Args({1, 30})->Args({2, 10})->Args({2, 30})->Args({2, 60})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
