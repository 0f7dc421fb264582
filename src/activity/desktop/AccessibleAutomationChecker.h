#pragma once

#include "activity/BrowserAutomationChecker.h"

#include <memory>

namespace vesk {

class BrowserTabDetector;
class DesktopActivityReader;

// Which running browsers of the browser table show their windows on the accessibility bus, which is what tab
// reading needs here (this desktop has no per-browser automation grant). Browsers that are not installed or not
// running are left out, so a check never starts a browser.
class AccessibleAutomationChecker final : public BrowserAutomationChecker {
public:
    AccessibleAutomationChecker(std::shared_ptr<DesktopActivityReader> reader, std::shared_ptr<BrowserTabDetector> tabs);

    QCoro::Task<Status> status() override;

private:
    std::shared_ptr<DesktopActivityReader> m_reader;
    std::shared_ptr<BrowserTabDetector> m_tabs;
};

}  // namespace vesk
