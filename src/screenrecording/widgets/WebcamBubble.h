#pragma once

#include <QCamera>
#include <QCameraDevice>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QMediaCaptureSession;
class QVideoSink;

namespace vesk {

// The round webcam picture: the camera's picture filling a circle inside a thin white ring, black while there is
// no picture, with the owner's sentence for the camera's state across the middle while no picture runs. It runs a
// camera session of its own between start() and stop(); a camera that fails stops it and reports failed().
class WebcamBubble : public QWidget {
    Q_OBJECT
public:
    enum class CameraState {
        none,        // no camera to film with
        starting,    // opened and asked to start; no picture yet
        running,     // delivering pictures
        unavailable  // there is a camera, but it cannot be opened (busy, unplugged, refused)
    };
    // The sentence drawn for each state without a picture; an empty one leaves the circle black.
    struct Messages {
        QString starting;
        QString unavailable;
        QString none;
    };

    WebcamBubble(int diameter, double borderWidth, QWidget* parent = nullptr);
    ~WebcamBubble() override;

    // The camera this program films and previews with among `cameras`: the one facing the user, else the
    // desktop's default, else the first; none without cameras.
    static std::optional<QCameraDevice> chooseCamera(const QList<QCameraDevice>& cameras);
    // The same choice among the cameras the desktop has now.
    static std::optional<QCameraDevice> preferredCamera();

    // The state a camera is in: whether one was found, Qt Multimedia's error for it, and whether it delivers.
    static CameraState stateOf(bool found, QCamera::Error error, bool active);

    // The sentences for the states without a picture; none by default.
    void setMessages(const Messages& messages);
    // The sentence shown now; empty while a camera runs.
    QString message() const;
    CameraState cameraState() const { return m_state; }

    // Opens `camera` and starts its session; false, with no session, when there is no usable camera.
    bool start(const std::optional<QCameraDevice>& camera);
    // Starts a session with a camera made elsewhere; false, with no session, when it reports an error already.
    bool start(std::unique_ptr<QCamera> camera);
    void stop();
    bool hasCameraSession() const { return m_camera != nullptr; }
    bool isRunning() const;

signals:
    // The camera failed while running; its session is already stopped.
    void failed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setCameraState(CameraState state);

    double m_borderWidth;
    Messages m_messages;
    CameraState m_state = CameraState::none;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    QVideoSink* m_sink;
    QImage m_picture;
};

}  // namespace vesk
