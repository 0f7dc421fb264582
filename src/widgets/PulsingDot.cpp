#include "widgets/PulsingDot.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace vesk {

PulsingDot::PulsingDot(QEasingCurve::Type easing, QWidget* parent)
    : QWidget(parent), m_pulse(new QVariantAnimation(this))
{
    // Room for the swollen dot and a pixel of antialiasing on each side.
    const int room = int(std::ceil(diameter * pulseScale)) + 2;
    setFixedSize(room, room);
    m_pulse->setStartValue(0.0);
    m_pulse->setKeyValueAt(0.5, 1.0);
    m_pulse->setEndValue(0.0);
    // One swell and one return make a cycle, each of the pulse's length.
    m_pulse->setDuration(2 * pulseMilliseconds);
    m_pulse->setEasingCurve(easing);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void PulsingDot::setColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void PulsingDot::setPulsing(bool pulsing)
{
    if (pulsing == isPulsing())
        return;
    if (pulsing)
        m_pulse->start();
    else
        m_pulse->stop();
    update();
}

bool PulsingDot::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

void PulsingDot::paintEvent(QPaintEvent*)
{
    // 0 at rest, 1 fully swollen and faded.
    const qreal phase = isPulsing() ? m_pulse->currentValue().toReal() : 0.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(1.0 - phase * (1.0 - pulseOpacity));
    painter.setBrush(m_colour);
    const qreal radius = diameter / 2.0 * (1.0 + phase * (pulseScale - 1.0));
    painter.drawEllipse(QRectF(rect()).center(), radius, radius);
}

}  // namespace vesk
