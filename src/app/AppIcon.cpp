#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace vesk {

QIcon appIcon()
{
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2f, 0x6f, 0xeb));
        painter.drawEllipse(QRectF(0, 0, size, size));
        // A microphone capsule: the program listens.
        painter.setBrush(Qt::white);
        const qreal w = size * 0.28, h = size * 0.46;
        painter.drawRoundedRect(QRectF((size - w) / 2, size * 0.16, w, h), w / 2, w / 2);
        painter.drawRect(QRectF(size * 0.47, size * 0.62, size * 0.06, size * 0.16));
        painter.drawRect(QRectF(size * 0.34, size * 0.76, size * 0.32, size * 0.06));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace vesk
