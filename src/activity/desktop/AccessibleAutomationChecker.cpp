#include "activity/desktop/AccessibleAutomationChecker.h"

#include "activity/BrowserTabDetector.h"
#include "activity/BrowserTable.h"
#include "activity/desktop/DesktopActivityReader.h"

#include <QCoroFuture>

namespace vesk {

AccessibleAutomationChecker::AccessibleAutomationChecker(std::shared_ptr<DesktopActivityReader> reader,
                                                         std::shared_ptr<BrowserTabDetector> tabs)
    : m_reader(std::move(reader)), m_tabs(std::move(tabs))
{
}

QCoro::Task<BrowserAutomationChecker::Status> AccessibleAutomationChecker::status()
{
    // Holds what it uses, as the caller may let go of the checker while this runs.
    const std::shared_ptr<DesktopActivityReader> reader = m_reader;
    const std::shared_ptr<BrowserTabDetector> tabs = m_tabs;
    auto listing = reader->windows();
    co_await listing;
    Status status;
    for (const BrowserTable::Browser& browser : BrowserTable::rows()) {
        if (!reader->wasRunning(browser.bundleID))
            continue;
        auto checking = tabs->checkAutomation(browser.bundleID);
        const std::optional<QString> error = co_await checking;
        if (!error) {
            if (!status.availableBrowsers.contains(browser.displayName))
                status.availableBrowsers.append(browser.displayName);
        } else {
            status.unavailableBrowsers.append({browser.displayName, *error});
        }
    }
    co_return status;
}

}  // namespace vesk
