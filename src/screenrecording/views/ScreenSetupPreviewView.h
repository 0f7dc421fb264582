#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

namespace vesk {

class ScreenRecordingSetupPreviewController;

// The setup card's preview: the controller's latest still of the display, scaled to fit on black inside a red
// frame, a status line over it and the round webcam bubble in the lower right corner. Registers itself as the
// controller's view.
class ScreenSetupPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit ScreenSetupPreviewView(ScreenRecordingSetupPreviewController& controller, QWidget* parent = nullptr);
    ~ScreenSetupPreviewView() override;

    void setSnapshot(const QImage& image);
    QImage snapshot() const { return m_snapshot; }
    void showStatus(const QString& text);
    void hideStatus();
    QString statusText() const;
    bool isStatusShown() const;

    void setCameraEnabled(bool enabled);
    bool isCameraEnabled() const { return m_cameraEnabled; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScreenRecordingSetupPreviewController& m_controller;
    QImage m_snapshot;
    QLabel* m_status = nullptr;
    bool m_cameraEnabled = false;
};

}  // namespace vesk
