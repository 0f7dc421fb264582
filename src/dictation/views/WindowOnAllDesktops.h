#pragma once

class QWidget;

namespace vesk {

// Asking the window manager to show a window on every virtual desktop (EWMH: desktop 0xFFFFFFFF and the sticky
// state), which Qt has no flag for. Both do nothing off X11.
//
// Before mapping: sets the window's own properties, which the window manager reads when it takes the window on.
// Creates the native window if needed.
void markForAllDesktops(QWidget* window);
// Once the window manager manages the window: asks it by message, as the properties of a mapped window are
// the manager's. Needed after a withdrawal, when the manager may clear the properties just after they were set.
void requestAllDesktops(QWidget* window);

}  // namespace vesk
