#include "dictation/views/ResultPanelGeometry.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// How much of the card's width beside the text the close button's column takes.
constexpr int closeColumn = ResultPanelGeometry::closeInset - ResultPanelGeometry::inset + ResultPanelGeometry::closeGap;

// The room a note of `noteHeight` takes above the text, its gap included.
int noteBand(int noteHeight)
{
    return noteHeight > 0 ? noteHeight + ResultPanelGeometry::noteGap : 0;
}

}  // namespace

int ResultPanelGeometry::textWidth(ResultPanelStyle style)
{
    return ResultPanelStyleTraits::of(style).cardWidth - 2 * inset - closeColumn;
}

QSize ResultPanelGeometry::cardSize(ResultPanelStyle style, double textHeight, int noteHeight)
{
    const int height = static_cast<int>(std::ceil(std::max(textHeight, 0.0))) + textChrome;
    return QSize(ResultPanelStyleTraits::of(style).cardWidth,
                 std::min(std::max(height, minimumHeight), maximumHeight) + noteBand(noteHeight));
}

QRect ResultPanelGeometry::noteFrame(const QSize& card, int noteHeight)
{
    return QRect(inset, labelTop, card.width() - 2 * inset - closeColumn, noteHeight);
}

QRect ResultPanelGeometry::labelFrame(const QSize& card, int noteHeight)
{
    const int band = noteBand(noteHeight);
    return QRect(inset, labelTop + band, card.width() - 2 * inset - closeColumn, card.height() - labelChrome - band);
}

QRect ResultPanelGeometry::closeButtonFrame(const QSize& card)
{
    return QRect(card.width() - closeInset, closeInset - closeSize, closeSize, closeSize);
}

QRect ResultPanelGeometry::primaryButtonFrame(const QSize& card, ResultPanelStyle style)
{
    return QRect(inset, card.height() - buttonBottom - buttonHeight, ResultPanelStyleTraits::of(style).buttonWidth,
                 buttonHeight);
}

QRect ResultPanelGeometry::secondaryButtonFrame(const QSize& card, ResultPanelStyle style, int width)
{
    const QRect primary = primaryButtonFrame(card, style);
    return QRect(primary.right() + 1 + buttonGap, primary.top(), width, buttonHeight);
}

std::optional<QRect> ResultPanelGeometry::areaFor(const QPoint& pointer, const QList<Screen>& screens,
                                                  int primaryIndex)
{
    for (const Screen& screen : screens)
        if (screen.geometry.contains(pointer))
            return screen.available;
    if (primaryIndex >= 0 && primaryIndex < screens.size())
        return screens[primaryIndex].available;
    return std::nullopt;
}

QPoint ResultPanelGeometry::placeNearPointer(const QPoint& pointer, const QSize& card, const std::optional<QRect>& area)
{
    int x = pointer.x() + pointerOffset;
    int y = pointer.y() + pointerOffset;
    if (!area)
        return QPoint(x, y);
    const QRect& v = *area;
    const int areaRight = v.x() + v.width();
    const int areaBottom = v.y() + v.height();
    // Left then right, bottom then top: the later limit wins when the card is larger than the area.
    x = std::max(x, v.x() + screenMargin);
    x = std::min(x, areaRight - card.width() - screenMargin);
    y = std::min(y, areaBottom - card.height() - screenMargin);
    y = std::max(y, v.y() + screenMargin);
    return QPoint(x, y);
}

}  // namespace vesk
