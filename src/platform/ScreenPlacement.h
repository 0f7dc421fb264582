#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace vesk::ScreenPlacement {

// Room left for the frame a window manager draws around an ordinary window (title bar above, borders around):
// a window's own geometry kept inside the available area less this keeps its frame inside it as well.
inline constexpr QMargins frameAllowance{8, 40, 8, 16};

// `wanted` shrunk to at most the size of `available` and then moved the least distance that puts it inside.
// An empty `available` (no screen known) leaves `wanted` as it is.
QRect fitted(const QRect& wanted, const QRect& available);

// A window of `size` centred in `available`, shrunk to fit it.
QRect centred(const QSize& size, const QRect& available);

// A window of `size` beside `anchor` (another window's frame): to its right when it fits there, else to its left,
// else over it; always inside `available`, `gap` pixels from the anchor.
QRect beside(const QRect& anchor, const QSize& size, const QRect& available, int gap);

// The first of `corners` that covers least of `keepClear` (a window the user is working in); none when there is
// no candidate.
QRect leastCovering(const QList<QRect>& corners, const QRect& keepClear);

// The area of the screen under `point` that windows may use (panels and docks left out, as the window manager
// publishes it), else the primary screen's; empty when the program has no screen.
QRect availableGeometryAt(const QPoint& point);

// The same area less the room for a window frame: where an ordinary window's own geometry goes.
QRect framedAvailableGeometryAt(const QPoint& point);

}  // namespace vesk::ScreenPlacement
