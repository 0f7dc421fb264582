#include "screenrecording/overlay/WebcamBubbleView.h"

#include "core/LinuxWording.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QVideoFrame>
#include <QVideoSink>

namespace vesk {

namespace {

constexpr int kBorderWidth = 3;
constexpr double kBorderAlpha = 0.85;
constexpr int kLabelSideMargin = 12;
constexpr int kLabelPointSize = 11;
const char* const kNoCamera = "No camera found";

}  // namespace

WebcamBubbleView::WebcamBubbleView(int diameter, const std::optional<QCameraDevice>& camera, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(diameter, diameter);
    if (!camera || camera->isNull()) {
        showMessage(QString::fromLatin1(kNoCamera));
        return;
    }
    m_session = std::make_unique<QMediaCaptureSession>();
    m_camera = new QCamera(*camera, this);
    m_sink = new QVideoSink(this);
    m_session->setCamera(m_camera);
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &WebcamBubbleView::takeFrame);
    // A camera that cannot be opened is no camera to show.
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error) {
        if (error == QCamera::NoError)
            return;
        stopCamera();
        showMessage(QString::fromLatin1(kNoCamera));
    });
    m_camera->start();
}

WebcamBubbleView::~WebcamBubbleView()
{
    stopCamera();
}

std::optional<QCameraDevice> WebcamBubbleView::chooseCamera(const QList<QCameraDevice>& cameras)
{
    if (cameras.isEmpty())
        return std::nullopt;
    for (const QCameraDevice& camera : cameras) {
        if (camera.position() == QCameraDevice::FrontFace)
            return camera;
    }
    for (const QCameraDevice& camera : cameras) {
        if (camera.isDefault())
            return camera;
    }
    return cameras.first();
}

void WebcamBubbleView::stopCamera()
{
    if (!m_camera)
        return;
    m_camera->stop();
    m_session.reset();
    m_camera->deleteLater();
    m_sink->deleteLater();
    m_camera = nullptr;
    m_sink = nullptr;
}

void WebcamBubbleView::showMessage(const QString& message)
{
    m_message = LinuxWording::apply(message);
    m_frame = QImage();
    update();
}

void WebcamBubbleView::takeFrame(const QVideoFrame& frame)
{
    if (!frame.isValid())
        return;
    m_frame = frame.toImage();
    update();
}

void WebcamBubbleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.setClipPath(clip);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) {
        // Filling the circle, cut to its aspect rather than squeezed.
        const QSize scaled = m_frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.drawImage(target, m_frame);
    } else if (!m_message.isEmpty()) {
        QFont font = painter.font();
        font.setPointSize(kLabelPointSize);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(kLabelSideMargin, 0, -kLabelSideMargin, 0),
                         Qt::AlignCenter | Qt::TextWordWrap, m_message);
    }
    painter.setClipping(false);
    QColor border(Qt::white);
    border.setAlphaF(float(kBorderAlpha));
    painter.setPen(QPen(border, kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    const double half = kBorderWidth / 2.0;
    painter.drawEllipse(circle.adjusted(half, half, -half, -half));
}

}  // namespace vesk
