#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace vesk::ToastPlacement {

// Space between the toast and the top and right edges of the screen's available area.
inline constexpr int screenMargin = 14;

// The toast's top-left corner in Qt's top-left coordinates: its top-right corner 14 left of and 14 below the
// top-right corner of the available area.
inline QPoint origin(const QRect& available, const QSize& toast)
{
    return {available.x() + available.width() - toast.width() - screenMargin, available.y() + screenMargin};
}

}  // namespace vesk::ToastPlacement
