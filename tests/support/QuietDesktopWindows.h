#pragma once

#include "platform/DesktopWindows.h"

namespace vesk::test {

// Desktop windows for offscreen tests: nothing is in front and nothing can be driven; it counts the windows
// marked for every desktop.
class QuietDesktopWindows final : public DesktopWindows {
public:
    QString unavailableReason() override { return {}; }
    std::optional<qint64> activeWindowProcess() override { return std::nullopt; }
    QString activeWindowClass() override { return {}; }
    bool activateProcessWindow(qint64) override { return false; }
    bool sendPasteKeystroke(bool) override { return false; }
    void markForAllDesktops(QWindow*) override { ++marked; }
    void requestAllDesktops(QWindow*) override {}
    // Nothing is drawn offscreen, so the panels keep their rounded shape.
    bool isCompositing() override { return true; }
    int marked = 0;
};

}  // namespace vesk::test
