#include "speech/WhisperStreamProcessor.h"
#include "speech/WhisperTranscriptionEngine.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <benchmark/benchmark.h>
#include <cmath>

using namespace vesk;

namespace {

// One minute of capture: 2.5 s of a voiced tone, then 1 s of near-silence, repeated; 16 kHz mono s16le.
QByteArray minuteOfSpeechAndPauses()
{
    QByteArray pcm;
    const int total = 60 * 16000;
    pcm.reserve(total * 2);
    for (int i = 0; i < total; ++i) {
        const int inCycle = i % (56000);
        const double value = inCycle < 40000 ? 0.2 * std::sin(2 * M_PI * 180.0 * i / 16000.0) : 0.0005;
        const qint16 sample = qint16(std::lround(value * 32767));
        pcm.append(char(sample & 0xff));
        pcm.append(char((sample >> 8) & 0xff));
    }
    return pcm;
}

// The engine has no recogniser, so every chunk ends at once with "not loaded": what is measured is the chunker.
WhisperTranscriptionEngine& unloadedEngine()
{
    static WhisperTranscriptionEngine engine(
        QStringLiteral("small.en"), true, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, nullptr);
    return engine;
}

void BM_ChunkerFeedOneMinute(benchmark::State& state)
{
    const QByteArray pcm = minuteOfSpeechAndPauses();
    const auto preset = state.range(0) == 0 ? WhisperStreamProcessor::Preset::small() : WhisperStreamProcessor::Preset::large();
    for (auto _ : state) {
        WhisperStreamProcessor processor(
            WhisperStreamProcessor::Configuration::forStream(QStringLiteral("Me"), unloadedEngine(), preset), {},
            [](const QString&) {});
        for (qsizetype at = 0; at < pcm.size(); at += 6400)
            processor.feed(pcm.mid(at, 6400));
        benchmark::DoNotOptimize(processor.backlogSamples());
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChunkerFeedOneMinute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Pcm16ToFloatOneMinute(benchmark::State& state)
{
    const QByteArray pcm = minuteOfSpeechAndPauses();
    for (auto _ : state)
        benchmark::DoNotOptimize(WhisperStreamProcessor::pcm16ToFloatSamples(pcm));
    state.SetBytesProcessed(state.iterations() * pcm.size());
}
BENCHMARK(BM_Pcm16ToFloatOneMinute)->Unit(benchmark::kMicrosecond);

void BM_CutAtLongestPause(benchmark::State& state)
{
    const QVector<float> samples = WhisperStreamProcessor::pcm16ToFloatSamples(minuteOfSpeechAndPauses().left(2 * 130000));
    WhisperStreamProcessor processor(
        WhisperStreamProcessor::Configuration::forStream(QStringLiteral("Me"), unloadedEngine(),
                                                         WhisperStreamProcessor::Preset::small()),
        {}, [](const QString&) {});
    for (auto _ : state)
        benchmark::DoNotOptimize(processor.vadCutLength(samples, WhisperStreamProcessor::maxChunkSamples));
}
BENCHMARK(BM_CutAtLongestPause)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("WhisperStreamProcessor.critical=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
