#pragma once

#include "platform/AccessibilityService.h"

#include <memory>
#include <mutex>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _AtspiAccessible AtspiAccessible;

namespace vesk {

// The accessibility layer through AT-SPI 2. libatspi is not thread-safe, so the process's one AT-SPI connection
// lives on a thread of its own running a GLib main context: element calls, the focus events and the reply
// time-outs all happen there. The element that last announced "focused" is remembered from the focus events,
// which is how the focus is known on desktops (Wayland) where no window system says who is in front.
class AtspiAccessibilityService final : public AccessibilityService {
public:
    // libatspi keeps one connection per process, so there is one service per process, made on first use.
    static AtspiAccessibilityService& instance();
    ~AtspiAccessibilityService() override;

    bool isEnabled() override;
    bool enable() override;
    std::shared_ptr<AccessibleElement> focusedElement() override;
    std::shared_ptr<AccessibleElement> focusedElement(qint64 pid) override;
    std::shared_ptr<AccessibleElement> application(qint64 pid) override;
    QFuture<void> run(std::function<void()> work) override;

    // Called on the service's thread by the focus listener.
    void noteFocus(AtspiAccessible* element, bool focused);

private:
    AtspiAccessibilityService();
    void serve();
    // A new reference to the application object of `pid` on the desktop, or nullptr.
    AtspiAccessible* findApplication(qint64 pid);
    void ensureConnected();

    GMainContext* m_context = nullptr;
    std::thread m_thread;
    bool m_connected = false;
    AtspiAccessible* m_focused = nullptr;  // owned reference; service thread only
};

}  // namespace vesk
