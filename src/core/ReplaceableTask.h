#pragma once

#include "core/Cancellation.h"

#include <optional>

namespace vesk {

// The cancellation of at most one pending main-thread task (a countdown, a repeating step): starting the next
// cancels the one before, and the owner's end cancels the last, so a task never outlives its purpose.
class ReplaceableTask {
public:
    ReplaceableTask() = default;
    ~ReplaceableTask() { cancel(); }
    ReplaceableTask(const ReplaceableTask&) = delete;
    ReplaceableTask& operator=(const ReplaceableTask&) = delete;

    // Cancels the pending task, if any, and returns the token for its successor.
    CancellationToken replace()
    {
        cancel();
        m_token.emplace();
        return *m_token;
    }
    void cancel()
    {
        if (m_token)
            m_token->cancel();
        m_token.reset();
    }
    bool isPending() const { return m_token.has_value(); }

private:
    std::optional<CancellationToken> m_token;
};

}  // namespace vesk
