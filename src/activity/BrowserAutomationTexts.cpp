#include "activity/BrowserAutomationTexts.h"

#include "activity/BrowserTable.h"
#include "activity/desktop/AccessibleBrowserTabDetector.h"

#include <QStringList>

namespace vesk::BrowserAutomationTexts {

namespace {

QString joined(const QStringList& names, const QString& lastJoin)
{
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QLatin1Char(' ') + lastJoin
        + QLatin1Char(' ') + names.last();
}

const QString rendererFlag = QStringLiteral("--force-renderer-accessibility");

}  // namespace

QString browserNames(const QString& lastJoin)
{
    QStringList names;
    for (const BrowserTable::Browser& browser : BrowserTable::rows())
        names.append(browser.displayName);
    return joined(names, lastJoin);
}

QString summaryText(const BrowserAutomationChecker::Status& status)
{
    if (!status.unavailableBrowsers.isEmpty()) {
        QStringList names;
        for (const BrowserAutomationChecker::UnavailableBrowser& browser : status.unavailableBrowsers)
            names.append(browser.name);
        return QStringLiteral("Browser tabs cannot be read for ") + names.join(QStringLiteral(", "))
            + QStringLiteral(". Switch on your desktop's accessibility support (assistive technologies); Chrome, "
                             "Chromium, Brave and Edge also need to be started with ")
            + rendererFlag + QStringLiteral(". If that is already done, quit and reopen the browser.");
    }
    if (!status.availableBrowsers.isEmpty())
        return QStringLiteral("Browser tab detection is available for ")
            + status.availableBrowsers.join(QStringLiteral(", ")) + QLatin1Char('.');
    return QStringLiteral("Open ") + browserNames(QStringLiteral("or"))
        + QStringLiteral(", then click Test capture to verify that its tabs can be read.");
}

QString automationGuidance(const QString& bundleID)
{
    const BrowserTable::Browser* browser = BrowserTable::find(bundleID);
    if (!browser)
        return QStringLiteral("Switch on your desktop's accessibility support so that Vesk Assistant can read this "
                              "browser's tabs.");
    QStringList sentences{
        QStringLiteral("Detected browser: ") + browser->displayName + QStringLiteral(" (") + bundleID
            + QStringLiteral(")."),
        QStringLiteral("Switch on your desktop's accessibility support (assistive technologies) so that \u201C")
            + browser->displayName + QStringLiteral("\u201D shows its pages on the accessibility bus."),
    };
    if (browser->needsRendererAccessibilityFlag)
        sentences.append(browser->displayName + QStringLiteral(" shows its pages there only when it is started with ")
                         + rendererFlag + QLatin1Char('.'));
    sentences.append(QStringLiteral("If that is already done, quit ") + browser->displayName
                     + QStringLiteral(" completely and reopen it: a browser joins the accessibility bus when it "
                                      "starts."));
    return sentences.join(QLatin1Char(' '));
}

bool isAccessRefusal(const std::optional<QString>& error)
{
    if (!error)
        return false;
    if (AccessibleBrowserTabDetector::isRefusal(error))
        return true;
    // A browser of the Chromium family started without the flag is on the bus but shows no page there.
    for (const BrowserTable::Browser& browser : BrowserTable::rows())
        if (*error == AccessibleBrowserTabDetector::noPageText(browser.bundleID))
            return true;
    return false;
}

QString rendererAccessibilityCommand()
{
    return QStringLiteral("google-chrome ") + rendererFlag;
}

}  // namespace vesk::BrowserAutomationTexts
