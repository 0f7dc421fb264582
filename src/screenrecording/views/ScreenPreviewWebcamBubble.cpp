#include "screenrecording/views/ScreenPreviewWebcamBubble.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QVideoSink>
#include <algorithm>
#include <cstdlib>

namespace vesk {

namespace {

// A modest picture is plenty for an 80-pixel circle and keeps the camera's bandwidth low.
constexpr int kPreferredLines = 480;
constexpr double kBorderWidth = 2.0;
const QColor kBorderColour(255, 255, 255, 217);  // white at alpha 0.85

QCameraFormat modestFormat(const QCameraDevice& device)
{
    const QList<QCameraFormat> formats = device.videoFormats();
    if (formats.isEmpty())
        return {};
    return *std::min_element(formats.cbegin(), formats.cend(), [](const QCameraFormat& a, const QCameraFormat& b) {
        return std::abs(a.resolution().height() - kPreferredLines) < std::abs(b.resolution().height() - kPreferredLines);
    });
}

}  // namespace

ScreenPreviewWebcamBubble::ScreenPreviewWebcamBubble(QWidget* parent) : QWidget(parent), m_sink(new QVideoSink(this))
{
    setFixedSize(diameter, diameter);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        m_picture = frame.toImage();
        update();
    });
}

ScreenPreviewWebcamBubble::~ScreenPreviewWebcamBubble()
{
    stop();
}

std::optional<QCameraDevice> ScreenPreviewWebcamBubble::preferredCamera()
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    const auto front = std::find_if(cameras.cbegin(), cameras.cend(),
                                    [](const QCameraDevice& c) { return c.position() == QCameraDevice::FrontFace; });
    if (front != cameras.cend())
        return *front;
    if (!cameras.isEmpty())
        return cameras.first();
    const QCameraDevice fallback = QMediaDevices::defaultVideoInput();
    if (fallback.isNull())
        return std::nullopt;
    return fallback;
}

bool ScreenPreviewWebcamBubble::start()
{
    stop();
    const std::optional<QCameraDevice> device = preferredCamera();
    if (!device)
        return false;
    auto camera = std::make_unique<QCamera>(*device);
    if (camera->error() != QCamera::NoError)
        return false;
    const QCameraFormat format = modestFormat(*device);
    if (!format.isNull())
        camera->setCameraFormat(format);
    m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(camera.get());
    m_session->setVideoSink(m_sink);
    connect(camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error) {
        if (error == QCamera::NoError)
            return;
        stop();
        emit failed();
    });
    m_camera = std::move(camera);
    // The camera's pipeline opens the device on threads of its own; this call only asks it to.
    m_camera->start();
    return true;
}

void ScreenPreviewWebcamBubble::stop()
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
    update();
}

bool ScreenPreviewWebcamBubble::isRunning() const
{
    return m_camera && m_camera->isActive();
}

void ScreenPreviewWebcamBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.setClipPath(clip);
    painter.fillRect(rect(), Qt::black);
    if (!m_picture.isNull()) {
        // Filled: the picture covers the circle, its overflow cut off.
        const QSize filled = m_picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
        painter.drawImage(target, m_picture);
    }
    painter.setClipping(false);
    painter.setPen(QPen(kBorderColour, kBorderWidth));
    painter.drawEllipse(circle);
}

}  // namespace vesk
