#pragma once

#include "platform/ScreenCaptureRecorder.h"

#include <QList>
#include <QObject>

namespace vesk {

// What the session shows on the recorded display while a take runs: the outline, the floating controls and the
// webcam bubble. The controls' buttons come back as signals. GUI thread only.
class ScreenRecordingOverlay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows the outline and the controls on `display` (and the bubble when `withWebcam`).
    virtual void show(const CaptureDisplay& display, int elapsedSeconds, bool isPaused, bool withWebcam) = 0;
    // Redraws the controls, when they are shown.
    virtual void updateControls(int elapsedSeconds, bool isPaused) = 0;
    virtual void hideAll() = 0;
    // The window numbers of the visible outline and controls, outline first; the bubble is never listed, so it
    // is recorded.
    virtual QList<quint32> excludedWindowNumbers() const = 0;
    // Whether a camera is there for the bubble to show; without one no bubble is shown (a black circle saying
    // so would be recorded into every take).
    virtual bool hasCamera() const = 0;

signals:
    void pauseResumeRequested();
    void stopRequested();
};

// Shows nothing: the session without a display of its own (tests of the phases, a desktop without windows).
class NullScreenRecordingOverlay final : public ScreenRecordingOverlay {
    Q_OBJECT
public:
    using ScreenRecordingOverlay::ScreenRecordingOverlay;
    void show(const CaptureDisplay&, int, bool, bool) override {}
    void updateControls(int, bool) override {}
    void hideAll() override {}
    QList<quint32> excludedWindowNumbers() const override { return {}; }
    bool hasCamera() const override { return false; }
};

}  // namespace vesk
