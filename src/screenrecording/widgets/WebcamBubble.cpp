#include "screenrecording/widgets/WebcamBubble.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <cstdlib>

namespace vesk {

namespace {

// A modest picture is plenty for a small circle and keeps the camera's bandwidth low.
constexpr int kPreferredLines = 480;
const QColor kBorderColour(255, 255, 255, 217);  // white at alpha 0.85
constexpr int kMessageSideMargin = 12;
constexpr int kMessagePointSize = 11;

QCameraFormat modestFormat(const QCameraDevice& device)
{
    const QList<QCameraFormat> formats = device.videoFormats();
    if (formats.isEmpty())
        return {};
    const auto distance = [](const QCameraFormat& format) {
        return std::abs(format.resolution().height() - kPreferredLines);
    };
    return *std::min_element(formats.cbegin(), formats.cend(),
                             [&](const QCameraFormat& a, const QCameraFormat& b) { return distance(a) < distance(b); });
}

}  // namespace

WebcamBubble::WebcamBubble(int diameter, double borderWidth, QWidget* parent)
    : QWidget(parent), m_borderWidth(borderWidth), m_sink(new QVideoSink(this))
{
    setFixedSize(diameter, diameter);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (!frame.isValid())
            return;
        m_picture = frame.toImage();
        update();
    });
}

WebcamBubble::~WebcamBubble()
{
    stop();
}

std::optional<QCameraDevice> WebcamBubble::chooseCamera(const QList<QCameraDevice>& cameras)
{
    if (cameras.isEmpty())
        return std::nullopt;
    const auto front = std::find_if(cameras.cbegin(), cameras.cend(),
                                    [](const QCameraDevice& c) { return c.position() == QCameraDevice::FrontFace; });
    if (front != cameras.cend())
        return *front;
    const auto desktopDefault =
        std::find_if(cameras.cbegin(), cameras.cend(), [](const QCameraDevice& c) { return c.isDefault(); });
    return desktopDefault != cameras.cend() ? *desktopDefault : cameras.first();
}

std::optional<QCameraDevice> WebcamBubble::preferredCamera()
{
    return chooseCamera(QMediaDevices::videoInputs());
}

WebcamBubble::CameraState WebcamBubble::stateOf(bool found, QCamera::Error error, bool active)
{
    if (!found)
        return CameraState::none;
    if (error != QCamera::NoError)
        return CameraState::unavailable;
    return active ? CameraState::running : CameraState::starting;
}

void WebcamBubble::setMessages(const Messages& messages)
{
    m_messages = messages;
    update();
}

QString WebcamBubble::message() const
{
    switch (m_state) {
    case CameraState::none:
        return m_messages.none;
    case CameraState::starting:
        return m_messages.starting;
    case CameraState::unavailable:
        return m_messages.unavailable;
    case CameraState::running:
        break;
    }
    return {};
}

void WebcamBubble::setCameraState(CameraState state)
{
    m_state = state;
    update();
}

bool WebcamBubble::start(const std::optional<QCameraDevice>& device)
{
    stop();
    if (!device || device->isNull())
        return false;
    auto camera = std::make_unique<QCamera>(*device);
    if (camera->error() == QCamera::NoError) {
        const QCameraFormat format = modestFormat(*device);
        if (!format.isNull())
            camera->setCameraFormat(format);
    }
    return start(std::move(camera));
}

bool WebcamBubble::start(std::unique_ptr<QCamera> camera)
{
    stop();
    if (!camera)
        return false;
    if (camera->error() != QCamera::NoError) {
        setCameraState(stateOf(true, camera->error(), false));
        return false;
    }
    m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(camera.get());
    m_session->setVideoSink(m_sink);
    connect(camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error) {
        if (error == QCamera::NoError)
            return;
        // A camera another program holds, or one that went away, is not the same as no camera.
        stop();
        setCameraState(stateOf(true, error, false));
        emit failed();
    });
    connect(camera.get(), &QCamera::activeChanged, this,
            [this](bool active) { setCameraState(stateOf(true, QCamera::NoError, active)); });
    m_camera = std::move(camera);
    setCameraState(CameraState::starting);
    // The camera's pipeline opens the device on threads of its own; this call only asks it to.
    m_camera->start();
    return true;
}

void WebcamBubble::stop()
{
    if (m_session)
        m_session->setVideoSink(nullptr);
    m_session.reset();
    if (m_camera) {
        m_camera->disconnect(this);
        m_camera->stop();
        // Deleted later: a failing camera stops the session from inside its own error signal.
        m_camera.release()->deleteLater();
    }
    m_picture = QImage();
    setCameraState(CameraState::none);
}

bool WebcamBubble::isRunning() const
{
    return m_camera && m_camera->isActive();
}

void WebcamBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.setClipPath(clip);
    painter.fillRect(rect(), Qt::black);
    const QString sentence = message();
    if (!m_picture.isNull()) {
        // Filling the circle, cut to its aspect rather than squeezed.
        const QSize filled = m_picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
        painter.drawImage(target, m_picture);
    } else if (!sentence.isEmpty()) {
        QFont font = painter.font();
        font.setPointSize(kMessagePointSize);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(kMessageSideMargin, 0, -kMessageSideMargin, 0),
                         Qt::AlignCenter | Qt::TextWordWrap, sentence);
    }
    painter.setClipping(false);
    // The ring lies inside the circle's edge.
    painter.setPen(QPen(kBorderColour, m_borderWidth));
    painter.setBrush(Qt::NoBrush);
    const double half = m_borderWidth / 2.0;
    painter.drawEllipse(circle.adjusted(half, half, -half, -half));
}

}  // namespace vesk
