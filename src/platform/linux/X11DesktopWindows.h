#pragma once

#include "platform/DesktopWindows.h"

namespace vesk {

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
};

}  // namespace vesk
