#include "activity/desktop/AccessibleBrowserTabDetector.h"

#include "activity/ActivityURLDomain.h"
#include "activity/BrowserAutomationFailureCache.h"
#include "activity/BrowserTable.h"
#include "activity/desktop/DesktopActivityReader.h"

#include <QCoroFuture>

namespace vesk {

namespace {

const QString notOnBusMarker = QStringLiteral("does not show its windows on the accessibility bus");

struct TreeReading {
    bool onBus = false;
    std::shared_ptr<BrowserPageSearch> search;
};

}  // namespace

const QString AccessibleBrowserTabDetector::notHttpText = QStringLiteral("Active tab is not an http(s) page.");

AccessibleBrowserTabDetector::AccessibleBrowserTabDetector(std::shared_ptr<DesktopActivityReader> reader,
                                                           std::shared_ptr<BrowserAutomationFailureCache> failures,
                                                           BrowserPageSearch::Limits limits)
    : m_reader(std::move(reader)), m_failures(std::move(failures)), m_limits(limits)
{
}

QString AccessibleBrowserTabDetector::notRunningText(const QString& displayName)
{
    return QStringLiteral("Open ") + displayName + QStringLiteral(" to verify that its tabs can be read.");
}

QString AccessibleBrowserTabDetector::notOnBusText(const QString& bundleID)
{
    const BrowserTable::Browser* browser = BrowserTable::find(bundleID);
    const QString name = browser ? browser->displayName : bundleID;
    return name + QLatin1Char(' ') + notOnBusMarker + QStringLiteral(". Switch on the desktop's accessibility "
                                                                     "support, then quit and reopen ")
        + name + QLatin1Char('.');
}

QString AccessibleBrowserTabDetector::noPageText(const QString& bundleID)
{
    const BrowserTable::Browser* browser = BrowserTable::find(bundleID);
    const QString name = browser ? browser->displayName : bundleID;
    QString text = name + QStringLiteral(" shows no page on the accessibility bus.");
    if (browser && browser->needsRendererAccessibilityFlag)
        text += QStringLiteral(" Start it with --force-renderer-accessibility so that its pages can be read.");
    return text;
}

bool AccessibleBrowserTabDetector::isRefusal(const std::optional<QString>& error)
{
    return error && error->contains(notOnBusMarker);
}

bool AccessibleBrowserTabDetector::isSupportedBrowser(const QString& bundleID) const
{
    return BrowserTable::find(bundleID) != nullptr;
}

std::optional<QString> AccessibleBrowserTabDetector::pageTitle(const QString& windowTitle, const QString& bundleID) const
{
    return BrowserTable::pageTitle(windowTitle, bundleID);
}

bool AccessibleBrowserTabDetector::isRunning(const QString& bundleID) const
{
    return m_reader->wasRunning(bundleID);
}

QCoro::Task<BrowserTabDetector::Result> AccessibleBrowserTabDetector::detect(QString bundleID)
{
    const BrowserTable::Browser* browser = BrowserTable::find(bundleID);
    if (!browser)
        co_return Result{};
    auto finding = m_reader->processOf(bundleID);
    const std::optional<qint64> pid = co_await finding;
    if (!pid)
        co_return Result{};
    if (const std::optional<QString> cached = m_failures->cachedFailure(bundleID))
        co_return Result{std::nullopt, cached};

    const BrowserPageSearch::Limits limits = m_limits;
    auto reading = m_reader->onAccessibility<TreeReading>([pid = *pid, limits](AccessibilityService& accessibility) {
        TreeReading reading;
        std::shared_ptr<AccessibleElement> application = accessibility.application(pid);
        reading.onBus = application != nullptr;
        if (application) {
            reading.search = std::make_shared<BrowserPageSearch>(std::move(application), limits);
            reading.search->resume();
        }
        return reading;
    });
    const TreeReading tree = co_await reading;
    // A browser slowed down by a busy machine is searched on where the last slice stopped; between two slices the
    // accessibility thread serves whatever else waits for it.
    while (tree.search && tree.search->wantsAnotherSlice()) {
        auto continuing = m_reader->onAccessibility<bool>([search = tree.search](AccessibilityService&) {
            search->resume();
            return true;
        });
        co_await continuing;
    }

    Result result;
    if (!tree.onBus) {
        result.error = notOnBusText(bundleID);
        m_failures->recordFailure(bundleID, result.error);
        co_return result;
    }
    const std::optional<BrowserPageSearch::Page>& page = tree.search->outcome().page;
    if (!page) {
        result.error = noPageText(bundleID);
        co_return result;
    }
    if (!page->url.startsWith(QLatin1String("http"))) {
        result.error = notHttpText;
        co_return result;
    }
    m_failures->forget(bundleID);
    result.tab = Tab{page->url, page->title.isEmpty() ? browser->displayName : page->title,
                     ActivityURLDomain::domain(page->url)};
    co_return result;
}

QCoro::Task<std::optional<QString>> AccessibleBrowserTabDetector::checkAutomation(QString bundleID)
{
    const BrowserTable::Browser* browser = BrowserTable::find(bundleID);
    if (!browser)
        co_return std::nullopt;
    auto checkingInstalled = m_reader->isInstalled(bundleID);
    const bool installed = co_await checkingInstalled;
    auto finding = m_reader->processOf(bundleID);
    const std::optional<qint64> pid = co_await finding;
    if (!pid)
        co_return installed ? std::optional<QString>(notRunningText(browser->displayName)) : std::nullopt;
    // The check asks only whether the browser's windows can be read: the question every tab read begins with.
    auto reading = m_reader->onAccessibility<bool>([pid = *pid](AccessibilityService& accessibility) {
        const std::shared_ptr<AccessibleElement> application = accessibility.application(pid);
        return application && application->childCount().value_or(0) > 0;
    });
    const bool readable = co_await reading;
    if (readable)
        co_return std::nullopt;
    co_return notOnBusText(bundleID);
}

}  // namespace vesk
