#include "FakeScreenCapture.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace vesk::test {

void FakeScreenCaptureRecorder::releaseStart()
{
    holdStart = false;
    emit startReleased();
}

void FakeScreenCaptureRecorder::releaseSnapshot()
{
    holdSnapshot = false;
    emit snapshotReleased();
}

QCoro::Task<QImage> FakeScreenCaptureRecorder::snapshot(CaptureDisplay display, QSize size)
{
    snapshotDisplays.append(display);
    snapshotSizes.append(size);
    ++snapshotsInFlight;
    if (holdSnapshot)
        co_await qCoro(this, &FakeScreenCaptureRecorder::snapshotReleased);
    --snapshotsInFlight;
    if (snapshotError)
        std::rethrow_exception(snapshotError);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(snapshotColour);
    co_return picture;
}

QCoro::Task<QList<CaptureDisplay>> FakeScreenCaptureRecorder::shareableDisplays()
{
    QList<CaptureDisplay> result = displays;
    co_return result;
}

QCoro::Task<> FakeScreenCaptureRecorder::start(CaptureDisplay display, QList<quint32> excludedWindows,
                                               CaptureSettings settings)
{
    ++startCount;
    if (holdStart)
        co_await qCoro(this, &FakeScreenCaptureRecorder::startReleased);
    if (startError)
        std::rethrow_exception(startError);
    startedDisplay = display;
    startedExcluding = excludedWindows;
    startedSettings = settings;
    file = QDir(settings.outputFolder).filePath(QStringLiteral("take-%1.mp4").arg(startCount));
    health = {};
    health.isRecording = true;
}

QCoro::Task<ScreenRecordingOutputs> FakeScreenCaptureRecorder::stop()
{
    ++stopCount;
    if (file) {
        QFile out(*file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(QByteArray(fileBytes, 'v'));
    }
    health.isRecording = false;
    if (stopError)
        std::rethrow_exception(stopError);
    ScreenRecordingOutputs outputs;
    outputs.videoURL = file.value_or(QString());
    outputs.videoFrameCount = 1;
    outputs.hasPlayableVideo = true;
    outputs.streamInterruptedMessage = health.streamInterruptedMessage;
    co_return outputs;
}

std::optional<MediaFileInfo> FakeMediaFileProbe::inspect(const QString& path) const
{
    if (!QFileInfo::exists(path) || !opensEverySizedFile)
        return std::nullopt;
    MediaFileInfo info;
    info.videoTracks = 1;
    info.durationSeconds = durations.value(QFileInfo(path).fileName(), 0.0);
    return info;
}

}  // namespace vesk::test
