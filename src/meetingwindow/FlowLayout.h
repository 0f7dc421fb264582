#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace vesk {

// Places items of fixed ideal sizes in rows like the words of a paragraph: each item is followed by `spacing`
// within its row, rows are `lineSpacing` apart, and an item starts a new row only when the row with it would be
// wider than the available width. Items are never shrunk: one wider than the width takes a row of its own.
struct FlowLayout {
    double spacing = 0;
    double lineSpacing = 0;

    // The size the items need within `width`; with no width nothing wraps and the width is what the one row takes
    // (the gap after the last item included). With a width the result is always exactly that width.
    QSizeF sizeThatFits(std::optional<double> width, const QList<QSizeF>& sizes) const;
    // The top-left corner of each item inside `bounds`, in order.
    QList<QPointF> place(const QRectF& bounds, const QList<QSizeF>& sizes) const;
};

}  // namespace vesk
