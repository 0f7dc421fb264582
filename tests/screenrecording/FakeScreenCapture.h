#pragma once

#include "platform/MediaFileProbe.h"
#include "platform/PointerClickMonitor.h"
#include "platform/ScreenCaptureRecorder.h"
#include "screenrecording/ScreenRecordingOverlay.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <exception>
#include <optional>

namespace vesk::test {

// A recorder that writes a file of a chosen size into the take folder and answers as told.
class FakeScreenCaptureRecorder final : public ScreenCaptureRecorder {
    Q_OBJECT
public:
    QString unavailable;
    QList<CaptureDisplay> displays{{1, QRect(0, 0, 1920, 1080), QStringLiteral("Primary")}};
    std::exception_ptr startError;
    std::exception_ptr stopError;
    // While set, `start` waits until `releaseStart` is called.
    bool holdStart = false;
    qint64 fileBytes = 200000;
    ScreenCaptureHealth health;

    int startCount = 0;
    int stopCount = 0;
    int pauseCount = 0;
    std::optional<CaptureDisplay> startedDisplay;
    QList<quint32> startedExcluding;
    CaptureSettings startedSettings;
    std::optional<QString> file;

    void releaseStart();

    // Stills: a picture of `snapshotColour` at the asked size, or `snapshotError`; while `holdSnapshot` is set a
    // still waits for `releaseSnapshot`.
    QColor snapshotColour = Qt::darkCyan;
    std::exception_ptr snapshotError;
    bool holdSnapshot = false;
    QList<CaptureDisplay> snapshotDisplays;
    QList<QSize> snapshotSizes;
    int snapshotsInFlight = 0;
    void releaseSnapshot();

    QString unavailableReason() const override { return unavailable; }
    QCoro::Task<QList<CaptureDisplay>> shareableDisplays() override;
    QCoro::Task<> start(CaptureDisplay display, QList<quint32> excludedWindows, CaptureSettings settings) override;
    QCoro::Task<ScreenRecordingOutputs> stop() override;
    void pause() override { ++pauseCount; health.isPaused = true; }
    void resume() override { health.isPaused = false; }
    ScreenCaptureHealth healthSnapshot() const override { return health; }
    std::optional<QString> outputURL() const override { return file; }
    QCoro::Task<QImage> snapshot(CaptureDisplay display, QSize size) override;

signals:
    void startReleased();
    void snapshotReleased();
};

// Files it was told about open with the given length; every other file does not open.
class FakeMediaFileProbe final : public MediaFileProbe {
public:
    QHash<QString, double> durations;
    bool opensEverySizedFile = true;
    std::optional<MediaFileInfo> inspect(const QString& path) const override;
};

class FakeClickMonitor final : public PointerClickMonitor {
    Q_OBJECT
public:
    QString unavailableReason() const override { return {}; }
    bool start() override { listening = true; return true; }
    void stop() override { listening = false; }
    void click(QPoint at) { if (listening) emit clicked(at); }
    bool listening = false;
};

class FakeOverlay final : public ScreenRecordingOverlay {
    Q_OBJECT
public:
    bool shown = false;
    bool paused = false;
    int elapsed = -1;
    bool camera = true;       // what hasCamera answers
    bool webcamShown = false;  // the bubble asked for by the last show
    void show(const CaptureDisplay&, int elapsedSeconds, bool isPaused, bool withWebcam) override
    {
        shown = true;
        webcamShown = withWebcam;
        elapsed = elapsedSeconds;
        paused = isPaused;
    }
    void updateControls(int elapsedSeconds, bool isPaused) override
    {
        elapsed = elapsedSeconds;
        paused = isPaused;
    }
    void hideAll() override { shown = webcamShown = false; }
    bool hasCamera() const override { return camera; }
    QList<quint32> excludedWindowNumbers() const override { return shown ? QList<quint32>{7, 8} : QList<quint32>{}; }
    void pressStop() { emit stopRequested(); }
    void pressPauseResume() { emit pauseResumeRequested(); }
};

}  // namespace vesk::test
