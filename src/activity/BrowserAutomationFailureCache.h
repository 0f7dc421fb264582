#pragma once

#include <QString>
#include <optional>

namespace vesk {

// Remembers which browsers refused automation and when a refusal was last reported, so that a refusing browser
// is neither asked nor reported at every poll. Safe to call from any thread.
class BrowserAutomationFailureCache {
public:
    virtual ~BrowserAutomationFailureCache() = default;

    // The refusal remembered for the browser while it is recent; none otherwise.
    virtual std::optional<QString> cachedFailure(const QString& bundleID) = 0;
    // Remembers a refusal now; none forgets the browser's refusal.
    virtual void recordFailure(const QString& bundleID, const std::optional<QString>& error) = 0;
    // Forgets the browser's refusal and its last report.
    virtual void forget(const QString& bundleID) = 0;
    // True at most once per browser in each reporting period.
    virtual bool shouldReportFailure(const QString& bundleID) = 0;
    // Forgets every remembered refusal and report time.
    virtual void reset() = 0;
};

}  // namespace vesk
