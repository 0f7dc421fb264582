#include "platform/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace vesk::ScreenPlacement {

QRect fitted(const QRect& wanted, const QRect& available)
{
    if (available.isEmpty())
        return wanted;
    const QSize size = wanted.size().boundedTo(available.size());
    const int x = std::clamp(wanted.x(), available.left(), available.left() + available.width() - size.width());
    const int y = std::clamp(wanted.y(), available.top(), available.top() + available.height() - size.height());
    return {QPoint(x, y), size};
}

QRect centred(const QSize& size, const QRect& available)
{
    const QSize bounded = available.isEmpty() ? size : size.boundedTo(available.size());
    QRect rect(QPoint(0, 0), bounded);
    rect.moveCenter(available.center());
    return fitted(rect, available);
}

QRect beside(const QRect& anchor, const QSize& size, const QRect& available, int gap)
{
    const QRect right(QPoint(anchor.right() + 1 + gap, anchor.top()), size);
    if (available.contains(right))
        return right;
    const QRect left(QPoint(anchor.left() - gap - size.width(), anchor.top()), size);
    if (available.contains(left))
        return left;
    return fitted(QRect(QPoint(anchor.right() + 1 - size.width(), anchor.top()), size), available);
}

QRect leastCovering(const QList<QRect>& corners, const QRect& keepClear)
{
    const auto covered = [&keepClear](const QRect& rect) {
        const QRect overlap = rect.intersected(keepClear);
        return qint64(overlap.width()) * overlap.height();
    };
    QRect best;
    qint64 bestCovered = 0;
    for (const QRect& corner : corners) {
        const qint64 area = covered(corner);
        if (best.isNull() || area < bestCovered) {
            best = corner;
            bestCovered = area;
        }
    }
    return best;
}

QRect availableGeometryAt(const QPoint& point)
{
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect framedAvailableGeometryAt(const QPoint& point)
{
    const QRect available = availableGeometryAt(point);
    return available.isEmpty() ? available : available.marginsRemoved(frameAllowance);
}

}  // namespace vesk::ScreenPlacement
