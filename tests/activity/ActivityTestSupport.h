#pragma once

#include "activity/ActivityData.h"
#include "activity/ActivitySessionAccess.h"

#include <QDateTime>
#include <QFuture>
#include <QTimeZone>
#include <optional>

namespace vesk::test {

// 2026-03-02 at the given UTC time of day.
inline QDateTime at(int hour, int minute, int second, int msec = 0)
{
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute, second, msec), Qt::UTC);
}

inline ActivityData::Sample sampleOf(const QString& bundleID, const QDateTime& when,
                                     std::optional<QString> domain = std::nullopt)
{
    ActivityData::Sample sample;
    sample.capturedAt = when;
    sample.appName = bundleID.section(QLatin1Char('.'), -1);
    sample.bundleID = bundleID;
    sample.windowTitle = sample.appName + QStringLiteral(" window");
    sample.domain = std::move(domain);
    return sample;
}

inline ActivityData::Block blockOf(const QString& id, const QString& bundleID, const QDateTime& start,
                                   const QDateTime& end, std::optional<QString> callSessionKey = std::nullopt)
{
    ActivityData::Block block;
    block.id = id;
    block.appName = bundleID.section(QLatin1Char('.'), -1);
    block.bundleID = bundleID;
    block.windowTitle = block.appName + QStringLiteral(" window");
    block.callSessionKey = std::move(callSessionKey);
    block.startedAt = start;
    block.endedAt = end;
    return block;
}

// The buffer's answers, waited for on the test's thread (the buffer works on its own).
template <typename T>
T resultOf(QFuture<T> future)
{
    future.waitForFinished();
    return future.result();
}

// The meeting session as a test sets it.
class FakeActivitySession final : public ActivitySessionAccess {
public:
    bool signedIn = true;
    std::optional<QString> identity = QStringLiteral("account-alice");
    bool busy = false;
    std::optional<QString> workspace = QStringLiteral("ws-1");
    std::optional<VeskAPICredentials> credentials;

    bool isSignedIn() const override { return signedIn; }
    std::optional<QString> accountIdentity() const override { return signedIn ? identity : std::nullopt; }
    bool isMeetingBusy() const override { return busy; }
    std::optional<QString> selectedWorkspaceID() const override { return workspace; }
    QCoro::Task<std::optional<VeskAPICredentials>> apiCredentials() const override
    {
        co_return signedIn ? credentials : std::nullopt;
    }
};

}  // namespace vesk::test
