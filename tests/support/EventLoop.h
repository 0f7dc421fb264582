#pragma once

#include <QCoroTask>
#include <chrono>
#include <QEventLoop>
#include <exception>
#include <functional>
#include <optional>

namespace vesk::test {

// Coroutines resume through queued signal deliveries; this runs the posted events until none is left (bounded),
// so a test can check what a resumed coroutine did.
void settle();

// Runs the event loop until `condition` holds or `timeout` (real time) passes; returns the condition's value.
// For tests with real components (sockets, processes), never as a replacement for a fake clock.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Waits for `condition`, met on another thread, with the event loop held: nothing queued for this thread runs until
// it holds or `timeout` passes. Returns the condition's value.
bool waitHoldingTheLoop(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Drives a task to its end from a test body and returns its value or rethrows its error. Use this, not
// QCoro::waitFor, which never returns when the task throws.
template <typename T>
T runTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    auto driver = [](QCoro::Task<T> t, QEventLoop& l, bool& d, std::exception_ptr& e, auto& v) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await t;
                v.emplace(0);
            } else {
                auto result = co_await t;
                v.emplace(std::move(result));
            }
        } catch (...) {
            e = std::current_exception();
        }
        d = true;
        l.quit();
    }(std::move(task), loop, done, error, value);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

}  // namespace vesk::test
