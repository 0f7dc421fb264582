// The error rate on voices held out of the projector's training, and the time and peak memory of one
// diarization of 60 s and of 10 min of synthesized conversation, with the worker count the diarization service
// configures. Targets: under 2% (60 s) and 3% (10 min) of real time on 8 cores,
// and peak memory growing linearly with the length of the audio.
#include "SpeechFixtures.h"
#include "speech/diarization/DiarizationEngine.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Heap use of the whole program, so that the peak of one call can be read off.
std::atomic<std::size_t> g_current{0};
std::atomic<std::size_t> g_peak{0};

void noteAllocation(std::size_t size)
{
    const std::size_t now = g_current.fetch_add(size) + size;
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

constexpr std::size_t kHeader = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    noteAllocation(size);
    return block + kHeader;
}

void operator delete(void* pointer) noexcept
{
    if (!pointer)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    g_current.fetch_sub(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    operator delete(pointer);
}

namespace {

using namespace vesk;

constexpr int kServiceWorkers = 4;

// A conversation of four voices, tiled from synthesized turns until it is `seconds` long.
const QVector<float>& conversation(double seconds)
{
    static std::map<double, QVector<float>> cache;
    auto found = cache.find(seconds);
    if (found != cache.end())
        return found->second;
    static QVector<float> tile;
    if (tile.isEmpty()) {
        test::SpeechSynthesizer synthesizer;
        const QStringList s = test::meetingSentences();
        const QList<test::Voice> voices = {{"en+m3", 30}, {"en+f2", 70}, {"en-us+m1", 45}, {"en+f4", 60}};
        QList<test::Turn> turns;
        for (int i = 0; i < s.size(); ++i)
            turns.append({static_cast<int>(i % voices.size()), s[i], 0.5 + 0.1 * (i % 4)});
        tile = synthesizer.conversation(voices, turns).samples;
    }
    QVector<float> audio;
    const auto length = static_cast<qsizetype>(seconds * 16000);
    while (audio.size() < length)
        audio += tile;
    audio.resize(length);
    return cache.emplace(seconds, std::move(audio)).first->second;
}

void diarize(benchmark::State& state, double seconds, int workers)
{
    const QVector<float>& audio = conversation(seconds);
    const DiarizationEngine engine(DiarizationModel::load(QStringLiteral(VESK_BENCH_SPEAKER_MODEL)), workers);
    std::size_t peak = 0;
    qint64 speakers = 0;
    for (auto _ : state) {
        const std::size_t before = g_current.load();
        g_peak.store(before);
        const DiarizationResult result = engine.diarize(audio, DiarizationOptions{});
        peak = std::max(peak, g_peak.load() - before);
        speakers = result.speakerCount;
        benchmark::DoNotOptimize(result);
    }
    state.counters["audio_s"] = seconds;
    state.counters["speakers"] = double(speakers);
    state.counters["peak_MB"] = double(peak) / (1024.0 * 1024.0);
    state.counters["peak_MB_per_min"] = double(peak) / (1024.0 * 1024.0) / (seconds / 60.0);
    // Processing time as a share of the audio's length, in percent (lower is better).
    state.counters["pct_of_real_time"] =
        benchmark::Counter(double(state.iterations()) * seconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The diarization error rate on conversations of voices held out of the projector's training: what a user's
// voices, which the projector never saw either, can expect. Two and three speakers, as in the tests.
void heldOutErrorRate(benchmark::State& state)
{
    test::SpeechSynthesizer synthesizer;
    const QStringList s = test::meetingSentences();
    const QStringList voices = test::heldOutVoiceNames();
    const QList<test::Conversation> conversations = {
        synthesizer.conversation({{voices[0], 30}, {voices[1], 70}},
                                 {{0, s[0]}, {1, s[1], 0.7}, {0, s[2], 0.9}, {1, s[3], 0.6}, {0, s[4], 0.8}, {1, s[5], 0.7}}),
        synthesizer.conversation({{voices[2], 45}, {voices[3], 60}, {voices[4], 40}},
                                 {{0, s[6]}, {1, s[7], 0.8}, {2, s[8], 0.6}, {0, s[9], 0.9}, {2, s[10], 0.7}, {1, s[11], 0.8}}),
    };
    const DiarizationEngine engine(DiarizationModel::load(QStringLiteral(VESK_BENCH_SPEAKER_MODEL)), kServiceWorkers);
    test::ErrorRate total;
    for (auto _ : state) {
        total = {};
        for (const test::Conversation& conversation : conversations) {
            const DiarizationResult result = engine.diarize(conversation.samples, DiarizationOptions{});
            const test::ErrorRate error = test::diarizationErrorRate(conversation.reference, result, conversation.duration());
            total.missed += error.missed;
            total.falseAlarm += error.falseAlarm;
            total.confusion += error.confusion;
            total.speech += error.speech;
        }
    }
    state.counters["held_out_error_pct"] = 100.0 * total.rate();
    state.counters["missed_s"] = total.missed;
    state.counters["false_alarm_s"] = total.falseAlarm;
    state.counters["confusion_s"] = total.confusion;
    state.counters["speech_s"] = total.speech;
}

}  // namespace

BENCHMARK(heldOutErrorRate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(diarize, one_minute, 60.0, kServiceWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(diarize, ten_minutes, 600.0, kServiceWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(diarize, one_minute_one_thread, 60.0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(diarize, ten_minutes_one_thread, 600.0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
