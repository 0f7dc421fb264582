#include "FakeAudioSystem.h"
#include "PulseAudioServer.h"

#include "audio/AudioCaptureService.h"
#include "audio/MixedAudioCaptureService.h"
#include "platform/linux/PulseAudioConnection.h"
#include "platform/linux/PulseAudioSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <ctime>
#include <map>
#include <string>
#include <unistd.h>
#include <mutex>

namespace {

using namespace vesk;

// Drives a coroutine to its end on this thread's event loop.
template <typename T>
void drive(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    auto driver = [](QCoro::Task<T> t, QEventLoop& l, bool& d) -> QCoro::Task<> {
        co_await t;
        d = true;
        l.quit();
    }(std::move(task), loop, done);
    if (!done)
        loop.exec();
}

void runEventLoopFor(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU seconds of each thread of this process by thread name, from /proc, so that the capture's cost can be split
// between libpulse's own thread and the program's queues.
std::map<std::string, double> threadCpuSeconds()
{
    std::map<std::string, double> seconds;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const std::string name = comm.readAll().trimmed().toStdString();
        // Fields after the parenthesised name: state is field 3, utime 14 and stime 15.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            seconds[name] += (fields[11].toDouble() + fields[12].toDouble()) / ticks;
    }
    return seconds;
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// From a buffer handed over by the audio system to its chunk arriving at the owner's callback: the tap's queue
// hop, conversion, level, chunking and the copy. Each 2,048-frame buffer completes exactly one chunk.
void BM_CaptureToChunkCallback(benchmark::State& state)
{
    test::FakeAudioSystem system;
    AudioCaptureService capture(system);
    std::mutex lock;
    std::condition_variable arrived;
    qint64 chunks = 0;
    capture.setOnPCMChunk([&](QByteArray) {
        std::lock_guard guard(lock);
        ++chunks;
        arrived.notify_one();
    });
    drive(capture.start(false));
    const QByteArray buffer(2048 * 2, '\x11');
    for (auto _ : state) {
        const qint64 before = chunks;
        system.deliver(buffer);
        std::unique_lock wait(lock);
        arrived.wait(wait, [&] { return chunks > before; });
    }
    state.SetItemsProcessed(chunks);
    drive(capture.stop());
}
BENCHMARK(BM_CaptureToChunkCallback)->UseRealTime();

// CPU time this process spends on a meeting's capture: microphone and system audio from a real PulseAudio server
// for a minute, reported as a share of one core. The argument is the number of 2,048-frame buffers the server
// hands over per wake-up: 1 is how capture ran before, the default is how it runs now; both run in one program so
// that they meet the same machine load.
void BM_TwoStreamCaptureCpu(benchmark::State& state)
{
    test::PulseAudioServer server;
    if (!server.start()) {
        state.SkipWithError(("PulseAudio could not start: " + server.error().toStdString()).c_str());
        return;
    }
    constexpr auto span = std::chrono::seconds(60);
    PulseAudioSystem audioSystem(PulseAudioConnection::shared(), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        MixedAudioCaptureService mixed(audioSystem, [](const QString&) {});        std::atomic<qint64> bytes{0};
        mixed.setOnMicPCMChunk([&](QByteArray chunk) { bytes += chunk.size(); });
        mixed.setOnSystemPCMChunk([&](QByteArray chunk) { bytes += chunk.size(); });
        drive(mixed.start());
        // Set after the start, which clears level callbacks set before it.
        std::atomic<qint64> buffers{0};
        mixed.setOnMicLevel([&](float) { ++buffers; });
        mixed.setOnSystemLevel([&](float) { ++buffers; });
        const double cpuBefore = processCpuSeconds();
        const std::map<std::string, double> threadsBefore = threadCpuSeconds();
        runEventLoopFor(span);
        const double cpu = processCpuSeconds() - cpuBefore;
        double pulseThread = 0.0;
        for (const auto& [name, after] : threadCpuSeconds()) {
            const auto before = threadsBefore.find(name);
            if (name == PulseAudioConnection::threadName)
                pulseThread += after - (before == threadsBefore.end() ? 0.0 : before->second);
        }
        drive(mixed.stop());
        const double seconds = std::chrono::duration<double>(span).count();
        state.counters["cpu_s_per_minute"] = cpu * 60.0 / seconds;
        state.counters["core_percent"] = 100.0 * cpu / seconds;
        state.counters["libpulse_thread_percent"] = 100.0 * pulseThread / seconds;
        state.counters["audio_s_captured"] = static_cast<double>(bytes.load()) / 32000.0;
        state.counters["buffers_per_s"] = static_cast<double>(buffers.load()) / seconds;
    }
}
BENCHMARK(BM_TwoStreamCaptureCpu)
    ->Arg(1)
    ->Arg(PulseAudioSystem::defaultSlicesPerFragment)
    ->ArgName("buffers_per_wakeup")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
