#pragma once

#include <chrono>
#include <functional>

namespace vesk {

// Runs a short step as the owner of GLib's default main context, from a thread that does not iterate that context
// itself. A library that keeps its sources there (libatspi attaches its connection's watches to it, whatever context
// the calling thread has made its own) may change them only where no other thread is dispatching them: Qt's GUI
// thread iterates the default context, and a watch moved from under its dispatch is handled after it was freed.
// The step runs here while no thread owns the context, else in its owner within one of its iterations. Qt's GUI
// thread owns it for its life (its event dispatcher makes the context its thread's default), so in a Qt program
// the step runs within the GUI thread's loop: a GUI thread that waits for the caller without running its loop
// holds the step up until the caller gives up. It must not wait for anything: it holds up the interface.
class GlibDefaultContextStep {
public:
    // Runs `step` once and says whether it ran: not if neither way came within `within` or `leaving` said so first,
    // and then it never runs.
    static bool run(std::function<void()> step, std::chrono::milliseconds within, std::function<bool()> leaving);
};

}  // namespace vesk
