#pragma once

#include <QCameraDevice>
#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace vesk {

// The round webcam picture in the corner of the setup preview. It runs a camera session of its own while
// started; a missing or failing camera leaves it without a session, and the caller keeps it hidden.
class ScreenPreviewWebcamBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int diameter = 80;

    explicit ScreenPreviewWebcamBubble(QWidget* parent = nullptr);
    ~ScreenPreviewWebcamBubble() override;

    // Opens the preferred camera and starts its session; false when there is no usable camera.
    bool start();
    void stop();
    bool hasSession() const { return m_camera != nullptr; }
    bool isRunning() const;

    // The front camera when one says so, else the first camera, else the system's default one; none without any.
    static std::optional<QCameraDevice> preferredCamera();

signals:
    // The camera failed while running; its session is already stopped.
    void failed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    QVideoSink* m_sink = nullptr;
    QImage m_picture;
};

}  // namespace vesk
