#pragma once

#include "core/SerialExecutor.h"
#include "platform/AccessibilityService.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _AtspiAccessible AtspiAccessible;

namespace vesk {

// The accessibility layer through AT-SPI 2. libatspi is not thread-safe, so the process's one AT-SPI connection
// lives on a thread of its own running a GLib main context: element calls, the focus events and the reply
// time-outs all happen there. The element that last announced "focused" is remembered from the focus events,
// which is how the focus is known on desktops (Wayland) where no window system says who is in front.
// That thread is one of those the program stops and joins on its way out (core/EngineShutdown.h); work not yet
// begun when the stop comes, or handed over after it, is not run, and its future finishes all the same.
// The first job joins the bus within the GUI thread's loop (GlibDefaultContextStep.h): a GUI thread that waits for
// that job without running its loop holds it up for 10 s, after which it runs without the bus.
class AtspiAccessibilityService final : public AccessibilityService {
public:
    static constexpr auto kThreadName = "zz.vesk.atspi";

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
    struct Job;

    AtspiAccessibilityService();
    void serve();
    static int runJob(void* job);
    bool isLeaving() const;
    // Finishes the work still queued without running it; later work is not queued.
    void endServing();
    // A new reference to the application object of `pid` on the desktop, or nullptr.
    AtspiAccessible* findApplication(qint64 pid);
    void ensureConnected();

    GMainContext* m_context = nullptr;
    // The jobs handed to the context and not yet run, and whether the thread still serves; under their mutex.
    std::mutex m_jobsMutex;
    std::vector<Job*> m_queued;
    bool m_serving = true;
    std::atomic<bool> m_closing = false;
    bool m_connected = false;
    AtspiAccessible* m_focused = nullptr;  // owned reference; service thread only
    SerialExecutor m_thread{QString::fromLatin1(kThreadName), SerialExecutor::Role::engine};  // last: started last
};

}  // namespace vesk
