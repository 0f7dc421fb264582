#include "BenchEngine.h"

#include "BenchCheckpoint.h"
#include "WhisperTestAudio.h"

#include "speech/WhisperTranscriptionEngine.h"
#include "speech/models/ModelPaths.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtEndian>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

namespace vesk::bench {

namespace {

constexpr int wakeMilliseconds = 20;
constexpr double sampleRate = 16000.0;

QCoro::Task<> load(WhisperTranscriptionEngine* engine, std::exception_ptr* failure, bool* done)
{
    try {
        co_await engine->load();
    } catch (...) {
        *failure = std::current_exception();
    }
    *done = true;
}

// The folder as a resolver gives it; a coroutine of its own, so that it keeps no reference into the lambda.
QCoro::Task<std::optional<QString>> resolvedFolder(QString folder)
{
    co_return folder;
}

std::unique_ptr<WhisperTranscriptionEngine> engineOn(const BenchCheckpoint& checkpoint, const char* variant,
                                                     bool preferCPUOnly, int threads, bool forceFullWindow,
                                                     RecognitionStats& stats)
{
    const auto folder = [path = checkpoint.folder()] { return resolvedFolder(path); };
    return std::make_unique<WhisperTranscriptionEngine>(QLatin1String(variant), preferCPUOnly, folder,
                                                        pinnedLengthFactory(threads, forceFullWindow, stats));
}

}  // namespace

void pumpUntil(const std::function<bool()>& done)
{
    QTimer wake;
    wake.start(wakeMilliseconds);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void loadEngine(WhisperTranscriptionEngine& engine)
{
    std::exception_ptr failure;
    bool loaded = false;
    auto loading = load(&engine, &failure, &loaded);
    pumpUntil([&] { return loaded; });
    if (failure)
        std::rethrow_exception(failure);
}

std::unique_ptr<WhisperTranscriptionEngine> smallEnEngine(int threads, bool forceFullWindow, RecognitionStats& stats)
{
    return engineOn(smallEnCheckpoint(), ModelPaths::dictationVariant, true, threads, forceFullWindow, stats);
}

std::unique_ptr<WhisperTranscriptionEngine> meetingModelEngine(int threads, bool forceFullWindow, RecognitionStats& stats)
{
    return engineOn(meetingCheckpoint(), ModelPaths::meetingVariant, false, threads, forceFullWindow, stats);
}

QByteArray speechPcm(double seconds, std::uint32_t seed)
{
    const QVector<float> samples = test::testAudio(std::llround(seconds * sampleRate), seed);
    QByteArray pcm(samples.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const auto value = qint16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
        qToLittleEndian(value, pcm.data() + 2 * i);
    }
    return pcm;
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

}  // namespace vesk::bench
