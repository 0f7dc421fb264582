#include "companion/views/TalkSplitBar.h"

#include <QPainter>
#include <QPainterPath>

namespace vesk {

namespace {
constexpr double wholeShare = 100.0;
}  // namespace

const QColor TalkSplitBar::youColor = QColor::fromRgbF(0.35f, 0.62f, 0.98f);
const QColor TalkSplitBar::themColor = QColor::fromRgbF(0.92f, 0.38f, 0.62f);

TalkSplitBar::Widths TalkSplitBar::widths(double available, int youPercent)
{
    const double you = std::max<double>(narrowestYouWidth, available * youPercent / wholeShare);
    return {you, available - you - gap};
}

TalkSplitBar::TalkSplitBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TalkSplitBar::setYouPercent(int percent)
{
    if (percent == m_youPercent)
        return;
    m_youPercent = percent;
    update();
}

void TalkSplitBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const Widths w = widths(width(), m_youPercent);
    const double radius = height() / 2.0;
    painter.setBrush(youColor);
    painter.drawRoundedRect(QRectF(0, 0, w.you, height()), radius, radius);
    if (w.them > 0) {
        painter.setBrush(themColor);
        painter.drawRoundedRect(QRectF(w.you + gap, 0, w.them, height()), radius, radius);
    }
}

}  // namespace vesk
