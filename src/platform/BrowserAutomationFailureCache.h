#pragma once

#include <QString>

namespace vesk {

// Remembers which browsers refused automation and when a refusal was last reported, so that a refusing browser
// is neither asked nor reported at every poll. Safe to call from any thread.
class BrowserAutomationFailureCache {
public:
    virtual ~BrowserAutomationFailureCache() = default;

    // True at most once per browser in each reporting period.
    virtual bool shouldReportFailure(const QString& bundleID) = 0;
    // Forgets every remembered refusal and report time.
    virtual void reset() = 0;
};

}  // namespace vesk
