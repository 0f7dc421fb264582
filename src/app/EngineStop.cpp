#include "app/EngineStop.h"

#include "core/EngineShutdown.h"

namespace vesk {

namespace {

class ProcessWideEngineStop final : public EngineStop {
public:
    void requestStop() override { EngineShutdown::requestStop(); }
};

}  // namespace

EngineStop& EngineStop::processWide()
{
    static ProcessWideEngineStop stop;
    return stop;
}

}  // namespace vesk
