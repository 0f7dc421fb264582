#pragma once

namespace vesk {

// What a quit that gives up on the finishing does to the recognitions and diarizations still computing for it.
// The program stops them all (core/EngineShutdown.h); tests of the wiring, whose process keeps its engines, count
// the request instead.
class EngineStop {
public:
    virtual ~EngineStop() = default;

    virtual void requestStop() = 0;

    // The program's own: every engine computation of the process gives up at its next step.
    static EngineStop& processWide();
};

}  // namespace vesk
