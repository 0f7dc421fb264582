#include "screenrecording/views/ScreenSetupPreviewView.h"

#include "screenrecording/views/ScreenRecordingSetupPreviewController.h"

#include <QLabel>
#include <QPainter>

namespace vesk {

ScreenSetupPreviewView::ScreenSetupPreviewView(ScreenRecordingSetupPreviewController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_status(new QLabel(this))
{
    m_status->hide();
    m_controller.setPreviewView(this);
}

ScreenSetupPreviewView::~ScreenSetupPreviewView() = default;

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

void ScreenSetupPreviewView::setCameraEnabled(bool enabled)
{
    m_cameraEnabled = enabled;
}

void ScreenSetupPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

}  // namespace vesk
