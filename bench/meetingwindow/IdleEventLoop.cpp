#include "IdleEventLoop.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <algorithm>

namespace vesk::bench {

namespace {

// Turns of the event loop in a row that find nothing to do: the loop is idle.
constexpr int idleTurns = 3;
constexpr int mostTurnsAfterAStep = 2000;

}  // namespace

double longestTurnUntilIdle()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    double longest = 0;
    int idle = 0;
    for (int turn = 0; turn < mostTurnsAfterAStep && idle < idleTurns; ++turn) {
        QElapsedTimer timer;
        timer.start();
        const bool worked = dispatcher->processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, double(timer.nsecsElapsed()) / 1e6);
        idle = worked ? 0 : idle + 1;
    }
    return longest;
}

}  // namespace vesk::bench
