#pragma once

class QWidget;

namespace vesk {

// Asks the window manager to show `window` on every virtual desktop (EWMH: desktop 0xFFFFFFFF and the sticky
// state), which Qt has no flag for. Creates the native window if needed; does nothing off X11.
void showOnAllDesktops(QWidget* window);

}  // namespace vesk
