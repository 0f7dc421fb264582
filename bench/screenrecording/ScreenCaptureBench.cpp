#include "XvfbServer.h"

#include "platform/linux/FfmpegTakeWriter.h"
#include "platform/linux/X11ScreenGrabber.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>

namespace {

using namespace vesk;

constexpr int kFramesPerSecond = 15;

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One iteration is one captured second: 15 pictures grabbed, converted and encoded. Arguments: the display's
// width and height, and the encoder's threads (x265 sizes its pool from the cores it sees, so it is named).
void BM_CaptureSecond(benchmark::State& state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const int threads = int(state.range(2));
    test::XvfbServer xvfb;
    if (!xvfb.start(width, height)) {
        state.SkipWithError(qPrintable(xvfb.error()));
        return;
    }
    qputenv("DISPLAY", xvfb.display().toLocal8Bit());
    // A changing picture, so the encoder has work every frame.
    xvfb.run(QStringLiteral("xsetroot"), {QStringLiteral("-mod"), QStringLiteral("7"), QStringLiteral("5")});
    X11ScreenGrabber grabber;
    if (!grabber.open(QRect(0, 0, width, height))) {
        state.SkipWithError(qPrintable(grabber.error()));
        return;
    }
    QTemporaryDir folder;
    FfmpegTakeWriter writer;
    TakeEncoding encoding;
    encoding.size = QSize(width, height);
    encoding.framesPerSecond = kFramesPerSecond;
    encoding.withAudio = false;
    encoding.threads = threads;
    if (!writer.open(QDir(folder.path()).filePath(QStringLiteral("bench.mp4")), encoding)) {
        state.SkipWithError(qPrintable(writer.error()));
        return;
    }
    qint64 frame = 0;
    const double cpuBefore = processSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kFramesPerSecond; ++i) {
            GrabbedPicture picture;
            grabber.grab(picture);
            // Flip a band so that consecutive pictures differ.
            auto* pixels = const_cast<uchar*>(picture.pixels);
            pixels[(frame % picture.height) * picture.stride] ^= 0xff;
            writer.writePicture(picture, frame++);
        }
    }
    writer.finish();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double seconds = double(state.iterations());
    state.counters["cpu_s_per_capture_s"] = (processSeconds() - cpuBefore) / seconds;
    state.counters["realtime_factor"] = seconds / wall;
    state.SetLabel(QStringLiteral("%1x%2 ultrafast pools=%3").arg(width).arg(height).arg(threads).toStdString());
}

BENCHMARK(BM_CaptureSecond)
    ->Args({1920, 1080, 2})
    ->Args({1920, 1080, 8})
    ->Args({2560, 1440, 2})
    ->Args({2560, 1440, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
