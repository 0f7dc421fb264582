#pragma once

#include "dictation/views/ResultPanelStyle.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace vesk {

// The result card's size, inner frames and place beside the pointer, as pure rules in Qt's top-left coordinates.
struct ResultPanelGeometry {
    static constexpr int minimumHeight = 108;
    static constexpr int maximumHeight = 220;
    static constexpr int textChrome = 58;  // height around the text: margins, button row
    static constexpr int inset = 12;
    static constexpr int labelTop = 12;
    static constexpr int labelChrome = 52;
    static constexpr int closeSize = 20;
    static constexpr int closeInset = 28;
    static constexpr int closeGap = 4;  // between the text and the close button beside its first lines
    static constexpr int buttonHeight = 24;
    static constexpr int buttonBottom = 10;
    static constexpr int pointerOffset = 12;
    static constexpr int screenMargin = 8;
    static constexpr int maximumLines = 8;
    static constexpr int noteGap = 6;      // between a note above the text and the text
    static constexpr int buttonGap = 8;    // between the buttons of the row

    struct Screen {
        QRect geometry;
        QRect available;
    };

    // The width the text wraps at: the card's width less its insets and the close button's column, so that no
    // line runs under the button.
    static int textWidth(ResultPanelStyle style);
    // `textHeight` is the text's measured height in the card's font, wrapped at `textWidth`. A warning's card is
    // wider than a transcript's; both grow with their text up to the largest height.
    // `noteHeight` is that of a note above the text (none: 0); the card grows by it and its gap beyond the
    // text's limits, so that the note never takes the text's room.
    static QSize cardSize(ResultPanelStyle style, double textHeight, int noteHeight = 0);

    // The note above the text, as wide as the text; the text starts below it.
    static QRect noteFrame(const QSize& card, int noteHeight);
    static QRect labelFrame(const QSize& card, int noteHeight = 0);
    static QRect closeButtonFrame(const QSize& card);
    static QRect primaryButtonFrame(const QSize& card, ResultPanelStyle style);
    // A second button right of the primary one, `width` wide.
    static QRect secondaryButtonFrame(const QSize& card, ResultPanelStyle style, int width);

    // The available area of the first screen that holds the pointer, else of the primary screen; none without
    // screens.
    static std::optional<QRect> areaFor(const QPoint& pointer, const QList<Screen>& screens, int primaryIndex);
    // Below and right of the pointer, kept 8 inside `area`; where the card cannot fit, the right and top edges win.
    static QPoint placeNearPointer(const QPoint& pointer, const QSize& card, const std::optional<QRect>& area);
};

}  // namespace vesk
