#include "meetingwindow/FlowLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {

QSizeF FlowLayout::sizeThatFits(std::optional<double> width, const QList<QSizeF>& sizes) const
{
    const double maxWidth = width.value_or(std::numeric_limits<double>::infinity());
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QSizeF& size = sizes[i];
        if (i > 0 && x + size.width() > maxWidth) {
            y += rowHeight + lineSpacing;
            x = 0;
            rowHeight = 0;
        }
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return {std::isfinite(maxWidth) ? maxWidth : x, y + rowHeight};
}

QList<QPointF> FlowLayout::place(const QRectF& bounds, const QList<QSizeF>& sizes) const
{
    QList<QPointF> origins;
    origins.reserve(sizes.size());
    double x = bounds.left();
    double y = bounds.top();
    double rowHeight = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QSizeF& size = sizes[i];
        if (i > 0 && (x - bounds.left()) + size.width() > bounds.width()) {
            x = bounds.left();
            y += rowHeight + lineSpacing;
            rowHeight = 0;
        }
        origins.append({x, y});
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return origins;
}

}  // namespace vesk
