#pragma once

#include <chrono>
#include <stop_token>

namespace vesk {

// The program's word to its engine threads (the recognisers' and the diarization's, a model's load or install, the
// X and AT-SPI connections' own threads) as it leaves. A suspended coroutine is never resumed once the event loop
// has ended, so a computation it waits for would go on under the libraries' destructors: every engine computation
// asks this stop besides its caller's own, and the engine threads are joined before anything is torn down.
class EngineShutdown {
public:
    EngineShutdown() = delete;

    // Asked by every engine computation between its steps.
    static std::stop_token stopToken();
    // Every engine computation, running or queued, gives up at its next step. Nothing computes after this that
    // the program still waits for, so it is for the way out only.
    static void requestStop();
    // Waits until every engine thread has ended its jobs, for at most `bound`; true when all did.
    static bool joinEngineThreads(std::chrono::milliseconds bound);
};

// A stop that follows two others: requested as soon as either is.
class JoinedStop {
public:
    JoinedStop(const std::stop_token& first, const std::stop_token& second);

    JoinedStop(const JoinedStop&) = delete;
    JoinedStop& operator=(const JoinedStop&) = delete;

    std::stop_token token() const { return m_source.get_token(); }

private:
    struct Forward {
        std::stop_source target;
        void operator()() { target.request_stop(); }
    };

    std::stop_source m_source;
    std::stop_callback<Forward> m_first;
    std::stop_callback<Forward> m_second;
};

}  // namespace vesk
