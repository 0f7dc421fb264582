#pragma once

#include "activity/ActivityPermissionProbe.h"

#include <memory>
#include <optional>
#include <utility>

namespace vesk {

class BrowserTabDetector;
class DesktopActivityReader;

// What activity tracking can read on this desktop, checked once: the accessibility bus (trusted = reachable and
// switched on) with a read of a target application's window title, the window list (`systemEventsWorks` here:
// this desktop's window system answers with other applications' windows and titles; its error is why not, for
// example a Wayland session), and Google Chrome's page tree (`chromeAutomationWorks`; true when Chrome is not
// installed). Accessibility errors have no numeric code here: `accessibilityAXError` stays absent.
class DesktopPermissionProbe final : public ActivityPermissionProbe {
public:
    DesktopPermissionProbe(std::shared_ptr<DesktopActivityReader> reader, std::shared_ptr<BrowserTabDetector> tabs);

    QCoro::Task<Result> run() override;
    QStringList diagnosticsText(const Result& result) const override;

    // The application the read test looks at: Cursor, then Google Chrome, then the first other application with an
    // ordinary window; none without one.
    QCoro::Task<std::optional<std::pair<QString, qint64>>> probeTarget();

    static const QString chromeIdentity;

private:
    std::shared_ptr<DesktopActivityReader> m_reader;
    std::shared_ptr<BrowserTabDetector> m_tabs;
    // Whether Google Chrome was installed at the last run (its line is shown only then).
    bool m_chromeInstalled = false;
};

}  // namespace vesk
