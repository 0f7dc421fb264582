#include "speech/LoadCoordinator.h"

#include "speech/WhisperTranscriptionEngine.h"

namespace vesk {

QCoro::Task<> LoadCoordinator::ensureLoaded(WhisperTranscriptionEngine& engine)
{
    // An engine whose recogniser was lost by a failed repair counts as not loaded, so that its next user loads
    // it again instead of failing with "not loaded" for the rest of the process.
    if (m_loaded && engine.needsReload())
        m_loaded = false;
    if (m_loaded)
        co_return;

    if (m_loadTask) {
        const SharedTask<> running = *m_loadTask;
        co_await running.result();  // a failure is thrown; its creator clears the task
        if (!m_loaded) {
            co_await engine.load();
            m_loaded = true;
        }
        co_return;
    }

    SharedTask<> task([&engine](CancellationToken) -> QCoro::Task<> { co_await engine.load(); });
    m_loadTask = task;
    std::exception_ptr failure;
    try {
        co_await task.result();
    } catch (...) {
        failure = std::current_exception();
    }
    m_loadTask.reset();
    if (failure)
        std::rethrow_exception(failure);
    m_loaded = true;
}

}  // namespace vesk
