#pragma once

#include "platform/DesktopApplications.h"

namespace vesk {

class AccessibilityService;
class X11DesktopWindows;
struct X11WindowInfo;

// The desktop's applications read from the window properties of the shared X connection (EWMH, WM_CLASS, the
// XScreenSaver extension), named by their desktop files and identified through the one mapping table. On a
// Wayland session the X connection never opens: the window in front is then the window of the element that last
// took the focus on the accessibility bus, the window list is empty, idle time is unknown, and
// `unavailableReason` says what cannot be seen.
class LinuxDesktopApplications final : public DesktopApplications {
public:
    LinuxDesktopApplications(X11DesktopWindows& windows, AccessibilityService& accessibility);

    QString unavailableReason() override;
    std::optional<Window> activeWindow() override;
    QList<Window> windows() override;
    std::optional<qint64> idleMilliseconds() override;
    bool isInstalled(const QString& identity) override;

    // A window's properties as an application window.
    static Window describe(const X11WindowInfo& info);

private:
    // The window of the focused element on the accessibility bus (waits for the accessibility thread).
    std::optional<Window> focusedAccessibleWindow();

    X11DesktopWindows& m_windows;
    AccessibilityService& m_accessibility;
};

}  // namespace vesk
