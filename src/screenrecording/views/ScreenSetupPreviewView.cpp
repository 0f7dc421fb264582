#include "screenrecording/views/ScreenSetupPreviewView.h"

#include "screenrecording/views/ScreenRecordingSetupPreviewController.h"
#include "screenrecording/widgets/WebcamBubble.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace vesk {

namespace {

const QColor kFrameColour(255, 59, 48, 217);  // the recording red at alpha 0.85
constexpr double kFrameWidth = 2.0;
constexpr double kFrameInset = 1.0;
constexpr double kFrameRadius = 8.0;
constexpr int kStatusPointSize = 11;
constexpr int kBubbleDiameter = 80;
constexpr double kBubbleBorderWidth = 2.0;

}  // namespace

ScreenSetupPreviewView::ScreenSetupPreviewView(ScreenRecordingSetupPreviewController& controller, QWidget* parent)
    : QWidget(parent),
      m_controller(&controller),
      m_status(new QLabel(this)),
      m_bubble(new WebcamBubble(kBubbleDiameter, kBubbleBorderWidth, this))
{
    QFont statusFont = font();
    statusFont.setPointSize(kStatusPointSize);
    statusFont.setWeight(QFont::Medium);
    m_status->setFont(statusFont);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_status->hide();
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(statusSideMargin, 0, statusSideMargin, 0);
    layout->addWidget(m_status, 0, 0, Qt::AlignCenter);

    m_bubble->hide();
    connect(m_bubble, &WebcamBubble::failed, m_bubble, &QWidget::hide);
    controller.setPreviewView(this);
}

ScreenSetupPreviewView::~ScreenSetupPreviewView()
{
    if (m_cameraEnabled)
        setCameraEnabled(false);
    m_snapshot = QImage();
}

void ScreenSetupPreviewView::setSnapshot(const QImage& image)
{
    m_snapshot = image;
    update();
}

void ScreenSetupPreviewView::showStatus(const QString& text)
{
    m_status->setText(text);
    m_status->show();
}

void ScreenSetupPreviewView::hideStatus()
{
    m_status->hide();
}

QString ScreenSetupPreviewView::statusText() const
{
    return m_status->text();
}

bool ScreenSetupPreviewView::isStatusShown() const
{
    return !m_status->isHidden();
}

bool ScreenSetupPreviewView::isWebcamBubbleShown() const
{
    return !m_bubble->isHidden();
}

bool ScreenSetupPreviewView::hasWebcamSession() const
{
    return m_bubble->hasCameraSession();
}

void ScreenSetupPreviewView::setCameraEnabled(bool enabled)
{
    if (enabled == m_cameraEnabled) {
        if (enabled)
            startWebcam();
        return;
    }
    m_cameraEnabled = enabled;
    if (!enabled) {
        stopWebcam();
        m_bubble->hide();
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (m_cameraEnabled)
            startWebcam();
    });
}

void ScreenSetupPreviewView::startWebcam()
{
    // On Linux nothing guards the camera behind a permission: an existing camera counts as allowed.
    if (m_bubble->isRunning())
        return;
    if (!m_bubble->start(WebcamBubble::preferredCamera())) {
        m_bubble->hide();
        return;
    }
    m_bubble->show();
}

void ScreenSetupPreviewView::stopWebcam()
{
    m_bubble->stop();
}

void ScreenSetupPreviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_controller && m_controller->previewView() != this)
        m_controller->setPreviewView(this);
}

void ScreenSetupPreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_bubble->move(width() - bubbleInset - m_bubble->width(), height() - bubbleInset - m_bubble->height());
}

void ScreenSetupPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);
    if (!m_snapshot.isNull()) {
        const QSize fitted = m_snapshot.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_snapshot);
    }
    const double edge = kFrameInset + kFrameWidth / 2;
    painter.setPen(QPen(kFrameColour, kFrameWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(edge, edge, -edge, -edge), kFrameRadius, kFrameRadius);
}

}  // namespace vesk
