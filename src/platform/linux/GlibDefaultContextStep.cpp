#include "platform/linux/GlibDefaultContextStep.h"

#include "platform/linux/AtspiHeaders.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace vesk {

namespace {

// How often the caller looks again whether the context has been left without an owner, while it waits for the
// iterating thread to run the step.
constexpr std::chrono::milliseconds kOwnerLook{50};

// The step, shared by the caller and the source that offers it to the iterating thread: whichever takes it first
// runs it; once the caller has given up, it is withdrawn and no one does.
struct Handoff {
    std::mutex mutex;
    std::condition_variable ran;
    std::function<void()> step;
    bool taken = false;

    // Runs the step unless it was taken already; under the mutex, so that the caller sees all it did.
    void take()
    {
        std::lock_guard lock(mutex);
        if (taken)
            return;
        taken = true;
        step();
        ran.notify_all();
    }
};

int offered(void* data)
{
    (*static_cast<std::shared_ptr<Handoff>*>(data))->take();
    return G_SOURCE_REMOVE;
}

// Runs the step here if no other thread owns the default context: owning it keeps every other thread out of it.
bool takeAsOwner(Handoff& handoff)
{
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return false;
    handoff.take();
    g_main_context_release(context);
    return true;
}

}  // namespace

bool GlibDefaultContextStep::run(std::function<void()> step, std::chrono::milliseconds within,
                                 std::function<bool()> leaving)
{
    auto handoff = std::make_shared<Handoff>();
    handoff->step = std::move(step);
    if (takeAsOwner(*handoff))
        return true;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_callback(source, offered, new std::shared_ptr<Handoff>(handoff),
                          [](void* data) { delete static_cast<std::shared_ptr<Handoff>*>(data); });
    g_source_attach(source, g_main_context_default());
    const auto deadline = std::chrono::steady_clock::now() + within;
    bool ran = false;
    while (!ran) {
        {
            std::unique_lock lock(handoff->mutex);
            ran = handoff->ran.wait_for(lock, kOwnerLook, [&] { return handoff->taken; });
            if (!ran && (leaving() || std::chrono::steady_clock::now() >= deadline)) {
                handoff->taken = true;  // withdrawn
                break;
            }
        }
        // The context may have been left without an owner meanwhile (its thread no longer iterates it).
        ran = ran || takeAsOwner(*handoff);
    }
    g_source_destroy(source);
    g_source_unref(source);
    return ran;
}

}  // namespace vesk
