#include "screenrecording/overlay/ScreenOutlineView.h"

#include <QPainter>

namespace vesk {

namespace {

constexpr double kOutlineAlpha = 0.85;

}  // namespace

ScreenOutlineView::ScreenOutlineView(int borderWidth, QWidget* parent) : QWidget(parent), m_borderWidth(borderWidth)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor ScreenOutlineView::colour()
{
    QColor red(255, 59, 48);
    red.setAlphaF(float(kOutlineAlpha));
    return red;
}

void ScreenOutlineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The line is centred on the rectangle inset by half its width, so it runs flush along the edges.
    const double half = m_borderWidth / 2.0;
    QPen pen(colour(), m_borderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

}  // namespace vesk
