#pragma once

#include <QString>
#include <optional>

class QWindow;

namespace vesk {

// The application windows of the desktop: which one is in front, bringing one forward, and a paste keystroke
// into the window in front. Calls block for at most a short round trip and may be made from any thread.
class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;

    // Empty when windows can be driven here; otherwise why not (shown with the dictation settings).
    virtual QString unavailableReason() = 0;
    // The process owning the active window; none when it is unknown.
    virtual std::optional<qint64> activeWindowProcess() = 0;
    // The class name of the active window ("xterm", "org.gnome.Terminal"); empty when unknown.
    virtual QString activeWindowClass() = 0;
    // Asks the window manager to bring the process's window forward. False when it has no window or no window
    // manager answers; the caller checks `activeWindowProcess` afterwards (a window manager may refuse).
    virtual bool activateProcessWindow(qint64 pid) = 0;
    // Sends Ctrl+V (Ctrl+Shift+V with `terminalStyle`) to the focused window. Modifier keys still held down (the
    // hotkey) are released first so that they do not change the keystroke, and none is left pressed afterwards.
    virtual bool sendPasteKeystroke(bool terminalStyle) = 0;

    // Showing one of our own windows on every virtual desktop, which Qt has no flag for. A window system without
    // virtual desktops ignores both.
    //
    // Before the window is shown: sets the window's own properties, which the window manager reads when it takes
    // the window on. The window must have its native window already (`QWidget::winId`).
    virtual void markForAllDesktops(QWindow* window) = 0;
    // Once the window manager manages the window: asks it by message, as the properties of a mapped window are the
    // manager's. Needed after a withdrawal, when the manager may clear the properties just after they were set.
    virtual void requestAllDesktops(QWindow* window) = 0;

    // Whether a compositing manager blends the desktop's windows, so that the transparent pixels of a window with
    // rounded corners show what lies behind it. Without one the window system shows them black, and such windows
    // draw square corners instead. Asked again at each showing, so a compositor started or stopped while the
    // program runs is followed. True where the window system always composites (Wayland) or draws nothing
    // (offscreen). Unlike the calls above, asked on the GUI thread: it goes through the application's own
    // window-system connection.
    virtual bool isCompositing() = 0;
};

}  // namespace vesk
