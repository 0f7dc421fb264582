#pragma once

#include "core/Clock.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// Runs a blocking desktop call on another thread (`start` hands the job to that thread) and awaits it on the
// GUI thread for at most `limit` of real time. None when the call did not finish in time; a late result is
// dropped (the job writes into storage it shares, never into the awaiting frame).
template <typename T>
QCoro::Task<std::optional<T>> boundedCall(std::function<QFuture<void>(std::function<void()>)> start,
                                          std::function<T()> call, Clock::Duration limit)
{
    auto result = std::make_shared<std::optional<T>>();
    QFutureWatcher<void> watcher;
    watcher.setFuture(start([call = std::move(call), result] { *result = call(); }));
    // The watcher reports through a queued event, so a finish before this point is not missed.
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QFutureWatcher<void>::finished, limit);
    if (!watcher.isFinished())
        co_return std::nullopt;
    co_return *result;
}

}  // namespace vesk
