#pragma once

#include "dictation/views/ListeningIndicatorMode.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace vesk {

// The pill's texts, sizes and frames for each mode, as pure rules. Frames are in the pill's own coordinates with
// the origin at the top left, derived from the bottom-left frames the pill was drawn with (y' = height - y - h).
struct ListeningIndicatorLayout {
    enum class Element { spinner, waveform, progressBar };

    static constexpr int bottomMargin = 48;  // between the pill and the bottom of the screen's available area
    static constexpr int labelHeight = 16;
    static constexpr int progressBarInset = 12;
    static constexpr int progressBarHeight = 4;
    static constexpr int minimumTranscribingWidth = 144;

    Element visibleElement = Element::spinner;
    QSize size;
    int cornerRadius = 0;
    QRect label;
    QRect spinner;
    QRect waveform;
    QRect progressBar;

    // The status text. The listening text names the configured hotkey: there is no fn key a program on this
    // desktop could watch.
    static QString text(ListeningIndicatorMode mode, const QString& hotkeyName);
    // `textWidth` is the measured width of the status text in the pill's font, before rounding up.
    static ListeningIndicatorLayout forMode(ListeningIndicatorMode mode, double textWidth);
    // Top-left position of a pill of `size`: centred horizontally on `available` and 48 above its bottom.
    static QPoint origin(const QRect& available, const QSize& size);
};

}  // namespace vesk
