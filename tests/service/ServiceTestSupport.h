#pragma once

#include "EventLoop.h"
#include "FakeWebService.h"
#include "QtPrinters.h"
#include "service/VeskRecorderAPI.h"

#include <QNetworkAccessManager>
#include <exception>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

namespace vesk::test {

inline const QString testToken = QStringLiteral("test-token-7f3a");

// Request records with their required fields and nothing else.
inline VeskSyncPayload syncPayload(const QString& content)
{
    VeskSyncPayload payload;
    payload.content = content;
    return payload;
}

inline VeskCreateTaskPayload taskPayload(const QString& title, const QString& workspaceId)
{
    VeskCreateTaskPayload payload;
    payload.title = title;
    payload.account_id = workspaceId;
    return payload;
}

inline VeskVideoCreateUploadPayload videoUploadPayload(const QString& workspaceId, const QString& title)
{
    VeskVideoCreateUploadPayload payload;
    payload.account_id = workspaceId;
    payload.title = title;
    return payload;
}

// The outcome of a task that a test leaves running while it moves a fake clock.
template <typename T>
struct PendingTask {
    bool done = false;
    std::exception_ptr error;
    std::optional<T> value;
};

template <typename T>
std::shared_ptr<PendingTask<T>> startTask(QCoro::Task<T> task)
{
    auto pending = std::make_shared<PendingTask<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<PendingTask<T>> p) -> QCoro::Task<> {
        try {
            p->value.emplace(co_await t);
        } catch (...) {
            p->error = std::current_exception();
        }
        p->done = true;
    }(std::move(task), pending);
    return pending;
}

// The `VeskRecorderError` an outcome failed with; none (and a test failure) when it succeeded or failed otherwise.
inline std::optional<VeskRecorderError> recorderErrorIn(const std::exception_ptr& error)
{
    if (!error) {
        ADD_FAILURE() << "the request succeeded";
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const VeskRecorderError& e) {
        // Whatever went wrong, the token never travels in the sentence a user may copy into a bug report.
        EXPECT_FALSE(e.description().contains(testToken));
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "failed with another error: " << e.what();
    }
    return std::nullopt;
}

template <typename T>
std::optional<VeskRecorderError> recorderErrorOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return recorderErrorIn(std::current_exception());
    }
    return recorderErrorIn(nullptr);
}

// A token source that answers at once with what `read` gives.
inline VeskRecorderAPI::TokenSource tokenFrom(std::function<std::optional<QString>()> read)
{
    return [read]() -> QCoro::Task<std::optional<QString>> { co_return read(); };
}

// A client talking to a fresh fake web service with an in-memory token.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << "the fake web service could not listen on 127.0.0.1";
    }

    QString base() const { return server.baseUrl().toString(); }

    FakeWebService server;
    QNetworkAccessManager network;
    std::optional<QString> storedToken = testToken;
    VeskRecorderAPI api{&network, tokenFrom([this] { return storedToken; }), [this] { return base(); }};
};

}  // namespace vesk::test
