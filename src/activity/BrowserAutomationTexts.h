#pragma once

#include "activity/BrowserAutomationChecker.h"

#include <QString>
#include <optional>

// What the settings say about reading browser tabs on this desktop. Tabs are read from the accessibility bus, so
// there is no per-browser grant to switch on: a browser whose tabs cannot be read needs the desktop's
// accessibility support, and the Chromium family also its renderer-accessibility flag.
namespace vesk::BrowserAutomationTexts {

// The browsers whose tabs are read, by display name in table order, the last joined with `lastJoin` ("or",
// "and"): "Google Chrome, Chromium, Brave, Microsoft Edge or Firefox".
QString browserNames(const QString& lastJoin);

// One sentence on the browsers the last status check found.
QString summaryText(const BrowserAutomationChecker::Status& status);

// What to do when the tabs of the browser with this identity cannot be read.
QString automationGuidance(const QString& bundleID);

// Whether a tab read failed because the browser's pages are not on the accessibility bus (rather than, say, a
// page that is not a web page): the failure the guidance is for.
bool isAccessRefusal(const std::optional<QString>& error);

// The command that starts Google Chrome with its pages on the accessibility bus.
QString rendererAccessibilityCommand();

}  // namespace vesk::BrowserAutomationTexts
