#pragma once

#include "screenrecording/ScreenRecordingOverlay.h"

#include <QCameraDevice>
#include <QPointer>
#include <optional>

class QScreen;

namespace vesk {

class OverlayPanel;
class ScreenRecordingFloatingControlsView;
class WebcamBubble;

// The overlay of a take on this desktop: the outline around the recorded display and the floating controls, both
// left out of the recording, and the webcam bubble, which is recorded. Panels are made on first show and dropped
// by hideAll, so every take gets fresh ones. GUI thread only.
class ScreenRecordingOverlayController final : public ScreenRecordingOverlay {
    Q_OBJECT
public:
    explicit ScreenRecordingOverlayController(QObject* parent = nullptr);
    ~ScreenRecordingOverlayController() override;

    // Empty when the overlay can be shown and kept out of the recording here; otherwise why not.
    static QString unavailableReason();
    // The screen that shows `display`; none when no screen matches.
    static QScreen* screenForDisplay(const CaptureDisplay& display);

    void show(const CaptureDisplay& display, int elapsedSeconds, bool isPaused, bool withWebcam) override;
    void updateControls(int elapsedSeconds, bool isPaused) override;
    void hideAll() override;
    QList<quint32> excludedWindowNumbers() const override;

    void showOutline(QScreen* screen);
    void showControls(QScreen* screen, int elapsedSeconds, bool isPaused);
    void showWebcam(QScreen* screen);
    void hideWebcam();

    // The cameras the bubble chooses from; the desktop's own unless set (tests without a camera).
    void setCameras(const QList<QCameraDevice>& cameras) { m_cameras = cameras; }
    bool hasCamera() const override;

    OverlayPanel* outlinePanel() const;
    OverlayPanel* controlsPanel() const;
    OverlayPanel* webcamPanel() const;
    ScreenRecordingFloatingControlsView* controls() const;
    WebcamBubble* webcam() const;

private:
    static void drop(QPointer<OverlayPanel>& panel);

    QPointer<OverlayPanel> m_outlinePanel;
    QPointer<OverlayPanel> m_controlsPanel;
    QPointer<OverlayPanel> m_webcamPanel;
    std::optional<QList<QCameraDevice>> m_cameras;
};

}  // namespace vesk
