#pragma once

namespace vesk::DesktopCompositing {

// Whether a compositing manager blends the desktop's windows, so that the transparent pixels of a window with
// rounded corners show what lies behind it. Without one the window system shows them black, and such windows
// draw square corners instead. Asked again at each showing, so a compositor started or stopped while the program
// runs is followed. True where the window system always composites (Wayland) or draws nothing (offscreen).
bool isActive();

}  // namespace vesk::DesktopCompositing
