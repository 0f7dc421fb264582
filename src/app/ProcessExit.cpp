#include "app/ProcessExit.h"

#include "core/DiagnosticsLogger.h"
#include "core/EngineShutdown.h"
#include "core/Logging.h"

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

VESK_DEFINE_LOG(lcExit, "Quit")

namespace vesk {

int ProcessExit::afterEventLoop(int status, std::chrono::milliseconds joinLimit)
{
    // After a normal quit nothing computes any more, and this changes nothing.
    QElapsedTimer joining;
    joining.start();
    EngineShutdown::requestStop();
    const bool joined = EngineShutdown::joinEngineThreads(joinLimit);
    if (joined)
        qCInfo(lcExit, "Engine threads joined %lld ms after they were asked to stop",
               static_cast<long long>(joining.elapsed()));
    DiagnosticsLogger::shared().flushAndWait();
    if (joined)
        return status;
    qCWarning(lcExit, "An engine thread still computes %lld ms after it was stopped; leaving without tearing down",
              static_cast<long long>(joinLimit.count()));
    // The libraries' destructors would pull the arrays from under the thread that still computes.
    std::fflush(nullptr);
    std::quick_exit(status);
}

}  // namespace vesk
