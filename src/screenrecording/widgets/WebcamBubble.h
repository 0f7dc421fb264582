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
class QVideoSink;

namespace vesk {

// The round webcam picture: the camera's picture filling a circle inside a thin white ring, black while there is
// no picture, with the owner's sentence across the middle while no camera runs. It runs a camera session of its
// own between start() and stop(); a camera that fails stops it and reports failed().
class WebcamBubble : public QWidget {
    Q_OBJECT
public:
    WebcamBubble(int diameter, double borderWidth, QWidget* parent = nullptr);
    ~WebcamBubble() override;

    // The camera this program films and previews with among `cameras`: the one facing the user, else the
    // desktop's default, else the first; none without cameras.
    static std::optional<QCameraDevice> chooseCamera(const QList<QCameraDevice>& cameras);
    // The same choice among the cameras the desktop has now.
    static std::optional<QCameraDevice> preferredCamera();

    // The sentence drawn while no camera runs; none (the default) leaves the circle black.
    void setNoCameraMessage(const QString& message);
    // The sentence shown now; empty while a camera runs.
    QString message() const;

    // Opens `camera` and starts its session; false, with no session, when there is no usable camera.
    bool start(const std::optional<QCameraDevice>& camera);
    void stop();
    bool hasCameraSession() const { return m_camera != nullptr; }
    bool isRunning() const;

signals:
    // The camera failed while running; its session is already stopped.
    void failed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_borderWidth;
    QString m_noCameraMessage;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    QVideoSink* m_sink;
    QImage m_picture;
};

}  // namespace vesk
