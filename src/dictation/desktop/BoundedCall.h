#pragma once

#include "core/Async.h"
#include "core/Error.h"

#include <QCoroFuture>
#include <QFuture>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// Runs a blocking desktop call on another thread (`start` hands the job to that thread) and awaits it on the
// GUI thread for at most `limit`. None when the call did not finish in time; a late result is dropped.
template <typename T>
QCoro::Task<std::optional<T>> boundedCall(const std::function<QFuture<void>(std::function<void()>)>& start,
                                          std::function<T()> call, Clock::Duration limit)
{
    auto result = std::make_shared<std::optional<T>>();
    const QFuture<void> done = start([call = std::move(call), result] { *result = call(); });
    try {
        co_await withTimeout<void>([done](CancellationToken) -> QCoro::Task<> { co_await done; }, limit);
    } catch (const TimeoutError&) {
        co_return std::nullopt;
    }
    co_return *result;
}

}  // namespace vesk
