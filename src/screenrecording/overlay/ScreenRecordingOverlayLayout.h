#pragma once

#include "platform/ScreenCaptureRecorder.h"

#include <QList>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

namespace vesk::ScreenRecordingOverlayLayout {

// Where the overlay's panels go on the recorded screen, in the screen's pixels, y growing downwards.
inline constexpr int outlineBorderWidth = 4;
inline constexpr QSize controlsSize{200, 48};
inline constexpr int controlsTopMargin = 20;
inline constexpr int webcamDiameter = 168;
inline constexpr double webcamBorderWidth = 3;
inline constexpr int webcamMargin = 28;

// The controls: centred across the top of the screen's usable area, `controlsTopMargin` below its top.
QRect controlsRect(const QRect& available);
// The webcam bubble: in the bottom-right corner of the usable area, `webcamMargin` from both edges.
QRect webcamRect(const QRect& available);
// The pixels of a window of `size` that the outline draws on: a frame `borderWidth` wide along the edges and
// nothing inside, so that the window covers nothing of the recorded picture but its frame.
QRegion outlineRing(const QSize& size, int borderWidth);

// A rectangle of `size` with rounded corners, as a window's shape.
QRegion roundedShape(const QSize& size, qreal cornerRadius);

// A screen as the window system names and places it.
struct ScreenEntry {
    QString name;
    QRect geometry;
};

// The index of the screen that shows `display`: the one with its name, else the one at its place; -1 when none.
int screenIndexForDisplay(const QList<ScreenEntry>& screens, const CaptureDisplay& display);

}  // namespace vesk::ScreenRecordingOverlayLayout
