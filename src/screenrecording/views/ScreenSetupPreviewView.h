#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace vesk {

class WebcamBubble;
class ScreenRecordingSetupPreviewController;

// The setup card's preview: the controller's latest still of the display, scaled to fit on black inside a red
// frame, a status line over it and the round webcam bubble in the lower right corner. Registers itself as the
// controller's view; going away stops its camera and drops the still.
class ScreenSetupPreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr int bubbleInset = 14;
    static constexpr int statusSideMargin = 16;

    explicit ScreenSetupPreviewView(ScreenRecordingSetupPreviewController& controller, QWidget* parent = nullptr);
    ~ScreenSetupPreviewView() override;

    void setSnapshot(const QImage& image);
    QImage snapshot() const { return m_snapshot; }
    void showStatus(const QString& text);
    void hideStatus();
    QString statusText() const;
    bool isStatusShown() const;

    // Enabling starts the camera once the event loop runs again; the bubble shows only when a camera runs.
    void setCameraEnabled(bool enabled);
    bool isCameraEnabled() const { return m_cameraEnabled; }
    bool isWebcamBubbleShown() const;
    bool hasWebcamSession() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void startWebcam();
    void stopWebcam();

    QPointer<ScreenRecordingSetupPreviewController> m_controller;
    QImage m_snapshot;
    QLabel* m_status = nullptr;
    WebcamBubble* m_bubble = nullptr;
    bool m_cameraEnabled = false;
};

}  // namespace vesk
