#include "widgets/BusySpinner.h"

#include <QPainter>
#include <QTimer>

namespace vesk {

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(frameMilliseconds);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % segments;
        update();
    });
}

void BusySpinner::start()
{
    m_timer->start();
    update();
}

void BusySpinner::stop()
{
    m_timer->stop();
    update();
}

bool BusySpinner::isAnimating() const
{
    return m_timer->isActive();
}

void BusySpinner::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    if (!isAnimating())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal outer = std::min(width(), height()) / 2.0;
    QPen pen(m_color);
    pen.setWidthF(outer / 4.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.translate(centre);
    for (int i = 0; i < segments; ++i) {
        // The segment at the current frame is brightest; the ones behind it fade out.
        const int age = (m_frame - i + segments) % segments;
        QColor colour = m_color;
        colour.setAlphaF(m_color.alphaF() * (1.0 - 0.75 * age / (segments - 1)));
        pen.setColor(colour);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / segments);
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer * 0.85));
        painter.restore();
    }
}

}  // namespace vesk
