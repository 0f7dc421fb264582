#pragma once

#include "platform/DesktopWindows.h"

#include <QList>

namespace vesk {

// What one top-level window of an application says about itself in its properties.
struct X11WindowInfo {
    quint64 window = 0;
    qint64 pid = 0;  // 0 when the window does not say
    QString className;      // WM_CLASS res_class
    QString instanceName;   // WM_CLASS res_name
    QString applicationID;  // _GTK_APPLICATION_ID, the desktop-file id of GTK and some other applications
    QString title;          // _NET_WM_NAME (UTF-8), else WM_NAME
    bool normal = true;     // an ordinary window (type normal, or no type), not a dialog, menu or panel
    bool operator==(const X11WindowInfo&) const = default;
};

// Windows through EWMH (`_NET_ACTIVE_WINDOW`, `_NET_WM_PID`) and keystrokes through XTest, on the shared X
// connection. On a Wayland session, or without an X server, everything reports unavailable.
class X11DesktopWindows final : public DesktopWindows {
public:
    QString unavailableReason() override;
    std::optional<qint64> activeWindowProcess() override;
    QString activeWindowClass() override;
    bool activateProcessWindow(qint64 pid) override;
    bool sendPasteKeystroke(bool terminalStyle) override;
    void markForAllDesktops(QWindow* window) override;
    void requestAllDesktops(QWindow* window) override;
    bool isCompositing() override;

    // The window in front; none without an X server, a window manager or an active window.
    std::optional<X11WindowInfo> activeWindowInfo();
    // The windows the window manager manages, in the order it lists them (`_NET_CLIENT_LIST`), at most
    // `maximumClientWindows` of them.
    QList<X11WindowInfo> clientWindowInfos();
    // Milliseconds since the last keyboard or pointer input, from the XScreenSaver extension; none when the
    // server does not offer it.
    std::optional<qint64> idleMilliseconds();

    static constexpr int maximumClientWindows = 4096;
};

}  // namespace vesk
