#pragma once

#include <QCameraDevice>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace vesk {

// The round webcam bubble: the camera's picture filling a circle, or a short sentence on black when there is no
// picture to show. It is recorded with the screen.
class WebcamBubbleView : public QWidget {
    Q_OBJECT
public:
    // Shows `camera`, or "No camera found" without one.
    explicit WebcamBubbleView(int diameter, const std::optional<QCameraDevice>& camera, QWidget* parent = nullptr);
    ~WebcamBubbleView() override;

    // The camera this program films with among `cameras`: the one facing the user, else the desktop's default, else
    // the first; none without cameras.
    static std::optional<QCameraDevice> chooseCamera(const QList<QCameraDevice>& cameras);

    // The sentence shown instead of a picture; empty while the camera is being shown.
    QString message() const { return m_message; }
    bool hasCameraSession() const { return m_camera != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showMessage(const QString& message);
    void stopCamera();
    void takeFrame(const QVideoFrame& frame);

    QString m_message;
    QImage m_frame;
    std::unique_ptr<QMediaCaptureSession> m_session;
    QCamera* m_camera = nullptr;
    QVideoSink* m_sink = nullptr;
};

}  // namespace vesk
