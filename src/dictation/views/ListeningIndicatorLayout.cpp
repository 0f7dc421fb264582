#include "dictation/views/ListeningIndicatorLayout.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

struct ModeRow {
    ListeningIndicatorLayout::Element visible;
    int extraWidth;  // added to the rounded text width
    int height;
    int cornerRadius;
    QPoint label;    // bottom-left origin, as drawn
    QRect spinner;   // bottom-left origin, as drawn
    QRect waveform;  // bottom-left origin, as drawn
};

ModeRow rowOf(ListeningIndicatorMode mode)
{
    using E = ListeningIndicatorLayout::Element;
    switch (mode) {
    case ListeningIndicatorMode::loadingModel:
    case ListeningIndicatorMode::preparingMic:
        return {E::spinner, 52, 36, 18, {36, 10}, {12, 10, 16, 16}, {12, 11, 28, 14}};
    case ListeningIndicatorMode::listening:
        return {E::waveform, 64, 36, 18, {48, 10}, {12, 10, 16, 16}, {12, 11, 28, 14}};
    case ListeningIndicatorMode::transcribing:
        return {E::progressBar, 28, 50, 14, {12, 22}, {12, 22, 16, 16}, {12, 18, 28, 14}};
    }
    return rowOf(ListeningIndicatorMode::listening);
}

// Converts a frame measured from the bottom-left corner into Qt's top-left coordinates.
QRect flipped(const QRect& bottomLeft, int height)
{
    return QRect(bottomLeft.x(), height - bottomLeft.y() - bottomLeft.height(), bottomLeft.width(),
                 bottomLeft.height());
}

}  // namespace

QString ListeningIndicatorLayout::text(ListeningIndicatorMode mode, const QString& hotkeyName)
{
    switch (mode) {
    case ListeningIndicatorMode::loadingModel:
        return QStringLiteral("Loading...");
    case ListeningIndicatorMode::preparingMic:
        return QStringLiteral("Starting mic…");
    case ListeningIndicatorMode::listening:
        return QStringLiteral("Listening… tap %1 to finish").arg(hotkeyName);
    case ListeningIndicatorMode::transcribing:
        return QStringLiteral("Transcribing…");
    }
    return {};
}

ListeningIndicatorLayout ListeningIndicatorLayout::forMode(ListeningIndicatorMode mode, double textWidth)
{
    const ModeRow row = rowOf(mode);
    const int textCeil = static_cast<int>(std::ceil(std::max(textWidth, 0.0)));
    int width = textCeil + row.extraWidth;
    if (mode == ListeningIndicatorMode::transcribing)
        width = std::max(width, minimumTranscribingWidth);

    ListeningIndicatorLayout layout;
    layout.visibleElement = row.visible;
    layout.size = QSize(width, row.height);
    layout.cornerRadius = row.cornerRadius;
    layout.label = flipped(QRect(row.label, QSize(textCeil + 4, labelHeight)), row.height);
    layout.spinner = flipped(row.spinner, row.height);
    layout.waveform = flipped(row.waveform, row.height);
    layout.progressBar = flipped(QRect(progressBarInset, 10, width - 2 * progressBarInset, progressBarHeight), row.height);
    return layout;
}

QPoint ListeningIndicatorLayout::origin(const QRect& available, const QSize& size)
{
    // QRect::bottom() is the last row inside the area, so the area ends one pixel below it.
    const int x = available.x() + available.width() / 2 - size.width() / 2;
    const int y = available.y() + available.height() - bottomMargin - size.height();
    return QPoint(x, y);
}

}  // namespace vesk
