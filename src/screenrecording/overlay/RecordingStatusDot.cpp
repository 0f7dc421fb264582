#include "screenrecording/overlay/RecordingStatusDot.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace vesk {

namespace {

const QColor kRecordingRed(255, 59, 48);
const QColor kPausedOrange(255, 149, 0);

}  // namespace

RecordingStatusDot::RecordingStatusDot(QWidget* parent)
    : QWidget(parent), m_pulse(new QVariantAnimation(this))
{
    const int room = int(std::ceil(diameter * pulseScale)) + 2;
    setFixedSize(room, room);
    // There and back again, eased at both ends, for as long as the take records.
    m_pulse->setStartValue(0.0);
    m_pulse->setKeyValueAt(0.5, 1.0);
    m_pulse->setEndValue(0.0);
    m_pulse->setDuration(2 * pulseMs);
    m_pulse->setEasingCurve(QEasingCurve::InOutSine);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_phase = value.toDouble();
        update();
    });
    setPaused(false);
}

void RecordingStatusDot::setPaused(bool paused)
{
    m_isPaused = paused;
    m_pulsing = !paused;
    if (m_pulsing) {
        if (m_pulse->state() != QAbstractAnimation::Running)
            m_pulse->start();
    } else {
        m_pulse->stop();
        m_phase = 0.0;
    }
    update();
}

QColor RecordingStatusDot::colour() const
{
    return m_isPaused ? kPausedOrange : kRecordingRed;
}

void RecordingStatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double phase = m_pulsing ? m_phase : 0.0;
    painter.setOpacity(1.0 - (1.0 - pulseOpacity) * phase);
    painter.setBrush(colour());
    const double radius = diameter / 2.0 * (1.0 + (pulseScale - 1.0) * phase);
    painter.drawEllipse(QRectF(rect()).center(), radius, radius);
}

}  // namespace vesk
