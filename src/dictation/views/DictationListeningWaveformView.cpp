#include "dictation/views/DictationListeningWaveformView.h"

#include <QPainter>
#include <algorithm>

namespace vesk {

DictationListeningWaveformView::DictationListeningWaveformView(QWidget* parent) : QWidget(parent) {}

void DictationListeningWaveformView::updateLevel(float level)
{
    if (m_meter.updateLevel(level))
        update();
}

void DictationListeningWaveformView::reset()
{
    m_meter.reset();
    update();
}

QList<QRectF> DictationListeningWaveformView::barRects() const
{
    const qreal totalWidth = (ListeningLevelMeter::barCount - 1) * barPitch + barWidth;
    const qreal left = (width() - totalWidth) / 2.0;
    QList<QRectF> rects;
    for (int i = 0; i < ListeningLevelMeter::barCount; ++i) {
        const qreal h = std::max(m_meter.barLevels()[i] * height(), minimumBarHeight);
        rects.append(QRectF(left + i * barPitch, height() / 2.0 - h / 2.0, barWidth, h));
    }
    return rects;
}

void DictationListeningWaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill(Qt::white);
    fill.setAlphaF(fillAlpha);
    painter.setBrush(fill);
    for (const QRectF& bar : barRects())
        painter.drawRoundedRect(bar, barCornerRadius, barCornerRadius);
}

}  // namespace vesk
