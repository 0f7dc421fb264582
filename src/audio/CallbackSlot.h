#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace vesk {

// A callback that its owner replaces from one thread while a capture queue calls it from another. The lock only
// guards the slot: the callback itself runs outside it, so a callback may replace slots without dead-locking.
template <typename... Args>
class CallbackSlot {
public:
    using Function = std::function<void(Args...)>;

    void set(Function function)
    {
        std::lock_guard guard(m_lock);
        m_function = std::move(function);
    }
    void clear() { set(nullptr); }
    Function get() const
    {
        std::lock_guard guard(m_lock);
        return m_function;
    }
    Function take()
    {
        std::lock_guard guard(m_lock);
        return std::exchange(m_function, nullptr);
    }
    // Calls the callback when one is set; returns whether one was.
    bool invoke(Args... args) const
    {
        const Function function = get();
        if (!function)
            return false;
        function(std::forward<Args>(args)...);
        return true;
    }

private:
    mutable std::mutex m_lock;
    Function m_function;
};

}  // namespace vesk
