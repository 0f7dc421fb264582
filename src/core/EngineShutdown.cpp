#include "core/EngineShutdown.h"

#include "core/SerialExecutor.h"

namespace vesk {

namespace {

std::stop_source& shutdownSource()
{
    // Never released: engine threads may still ask it while the program's statics go.
    static auto* source = new std::stop_source();
    return *source;
}

}  // namespace

std::stop_token EngineShutdown::stopToken()
{
    return shutdownSource().get_token();
}

void EngineShutdown::requestStop()
{
    shutdownSource().request_stop();
}

bool EngineShutdown::joinEngineThreads(std::chrono::milliseconds bound)
{
    return SerialExecutor::waitForEngines(bound);
}

JoinedStop::JoinedStop(const std::stop_token& first, const std::stop_token& second)
    : m_first(first, Forward{m_source}), m_second(second, Forward{m_source})
{
}

}  // namespace vesk
