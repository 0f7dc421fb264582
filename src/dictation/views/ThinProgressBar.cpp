#include "dictation/views/ThinProgressBar.h"

#include <QPainter>
#include <algorithm>

namespace vesk {

ThinProgressBar::ThinProgressBar(QWidget* parent) : QWidget(parent) {}

void ThinProgressBar::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

double ThinProgressBar::shownFraction() const
{
    return std::clamp(m_value, 0.0, 1.0);
}

void ThinProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    const qreal radius = track.height() / 2.0;
    QColor trackColour(Qt::white);
    trackColour.setAlphaF(0.25);
    painter.setBrush(trackColour);
    painter.drawRoundedRect(track, radius, radius);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * shownFraction(), track.height())), radius,
                            radius);
}

}  // namespace vesk
