#pragma once

#include "activity/BrowserAutomationFailureCache.h"
#include "core/Clock.h"

#include <QHash>
#include <chrono>
#include <mutex>

namespace vesk {

// The browsers whose tabs could not be read, remembered for half an hour so that a browser that does not show its
// pages is not searched at every poll, and the report times that keep the tick's failure line to one per browser
// every ten minutes. Times are on the shared clock. Each operation holds the lock for its whole duration.
class TimedFailureCache final : public BrowserAutomationFailureCache {
public:
    static constexpr std::chrono::seconds failureLifetime{1800};
    static constexpr std::chrono::seconds reportInterval{600};

    std::optional<QString> cachedFailure(const QString& bundleID) override;
    void recordFailure(const QString& bundleID, const std::optional<QString>& error) override;
    void forget(const QString& bundleID) override;
    bool shouldReportFailure(const QString& bundleID) override;
    void reset() override;

private:
    struct Failure {
        QString error;
        Clock::Duration recordedAt;
    };
    std::mutex m_lock;
    QHash<QString, Failure> m_failures;
    QHash<QString, Clock::Duration> m_lastReports;
};

}  // namespace vesk
