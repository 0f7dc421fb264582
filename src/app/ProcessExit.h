#pragma once

#include <chrono>

namespace vesk {

// What the program does between the end of its event loop and the return from `main`. Coroutines suspended now
// are never resumed, so nothing they hold is released: a recognition or diarization they wait for is stopped and
// its engine thread joined before any library destructor can run under it.
class ProcessExit {
public:
    ProcessExit() = delete;

    // How long the engine threads have to end their jobs once asked to stop (a layer or a step takes a fraction of
    // a second).
    static constexpr std::chrono::milliseconds kEngineJoinLimit{2000};

    // Stops the engines' work, joins their threads and writes the logs; returns `status` for `main` to return.
    // When an engine thread still computes past `joinLimit`, the program leaves here with `status`, without static
    // destructors (settings and meeting files are written as they change; the logs are written first).
    static int afterEventLoop(int status, std::chrono::milliseconds joinLimit = kEngineJoinLimit);
};

}  // namespace vesk
