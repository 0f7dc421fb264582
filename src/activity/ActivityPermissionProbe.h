#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace vesk {

// A one-shot check of what activity tracking can read on this desktop: window titles through the accessibility
// bus, the automation channel, and the browser's tab.
class ActivityPermissionProbe {
public:
    struct Result {
        bool accessibilityTrusted = false;
        bool accessibilityReadWorks = false;
        std::optional<QString> accessibilityProbeApp;
        std::optional<qint32> accessibilityAXError;
        bool systemEventsWorks = false;
        std::optional<QString> systemEventsError;
        bool chromeAutomationWorks = false;
        std::optional<QString> chromeAutomationError;
        QString bundlePath;
        QString bundleID;
        bool operator==(const Result&) const = default;
    };

    virtual ~ActivityPermissionProbe() = default;
    virtual QCoro::Task<Result> run() = 0;
    // The result as lines for the capture diagnostics.
    virtual QStringList diagnosticsText(const Result& result) const = 0;
};

}  // namespace vesk
