#pragma once

#include "core/Async.h"

#include <QCoroTask>
#include <optional>

namespace vesk {

class WhisperTranscriptionEngine;

// Loads one engine at most once at a time: callers that arrive while a load runs wait for the same outcome, and
// a failed load may be started again by the next caller.
class LoadCoordinator {
public:
    virtual ~LoadCoordinator() = default;

    virtual QCoro::Task<> ensureLoaded(WhisperTranscriptionEngine& engine);
    bool isLoaded() const { return m_loaded; }

private:
    bool m_loaded = false;
    std::optional<SharedTask<>> m_loadTask;
};

}  // namespace vesk
