#pragma once

class QWindow;

namespace vesk::X11AllDesktopsHint {

// EWMH's "on every desktop" for one of our windows (desktop 0xFFFFFFFF and the sticky state), written through
// Qt's own X connection so that it reaches the server in order with Qt's mapping of the window. Both do nothing
// off X11.
void mark(QWindow* window);
void request(QWindow* window);

}  // namespace vesk::X11AllDesktopsHint
