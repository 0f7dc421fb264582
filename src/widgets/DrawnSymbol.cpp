#include "widgets/DrawnSymbol.h"

#include <QPainter>

namespace vesk {

QPixmap drawnSymbol(int size, const std::function<void(QPainter&)>& draw)
{
    constexpr qreal scale = 2.0;
    QPixmap pixmap(qRound(size * scale), qRound(size * scale));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    draw(painter);
    return pixmap;
}

}  // namespace vesk
