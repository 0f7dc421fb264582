#include "activity/desktop/DesktopPermissionProbe.h"

#include "activity/BrowserTabDetector.h"
#include "activity/desktop/DesktopActivityReader.h"
#include "core/AppIdentity.h"

#include <QCoreApplication>
#include <QCoroFuture>

namespace vesk {

namespace {

const QString cursorIdentity = QStringLiteral("com.todesktop.230313mzl4w4u92");
const QString passed = QStringLiteral("passed");
const QString failed = QStringLiteral("failed");

QString outcomeLine(const QString& label, bool works, const std::optional<QString>& error)
{
    QString line = label + (works ? passed : failed);
    if (error)
        line += QStringLiteral(" (") + *error + QLatin1Char(')');
    return line;
}

}  // namespace

const QString DesktopPermissionProbe::chromeIdentity = QStringLiteral("com.google.Chrome");

DesktopPermissionProbe::DesktopPermissionProbe(std::shared_ptr<DesktopActivityReader> reader,
                                               std::shared_ptr<BrowserTabDetector> tabs)
    : m_reader(std::move(reader)), m_tabs(std::move(tabs))
{
}

QCoro::Task<std::optional<std::pair<QString, qint64>>> DesktopPermissionProbe::probeTarget()
{
    auto listing = m_reader->windows();
    const QList<DesktopApplications::Window> windows = co_await listing;
    for (const QString& preferred : {cursorIdentity, chromeIdentity}) {
        for (const DesktopApplications::Window& window : windows)
            if (window.identity == preferred && !window.appName.trimmed().isEmpty())
                co_return std::make_pair(window.appName.trimmed(), window.pid);
    }
    for (const DesktopApplications::Window& window : windows) {
        if (window.pid == QCoreApplication::applicationPid() || !window.normal)
            continue;
        if (window.appName.trimmed().isEmpty())
            co_return std::nullopt;
        co_return std::make_pair(window.appName.trimmed(), window.pid);
    }
    co_return std::nullopt;
}

QCoro::Task<ActivityPermissionProbe::Result> DesktopPermissionProbe::run()
{
    const std::shared_ptr<DesktopActivityReader> reader = m_reader;
    const std::shared_ptr<BrowserTabDetector> tabs = m_tabs;
    Result result;
    auto enabling = reader->accessibilityEnabled();
    result.accessibilityTrusted = co_await enabling;

    auto targeting = probeTarget();
    const std::optional<std::pair<QString, qint64>> target = co_await targeting;
    if (target) {
        result.accessibilityProbeApp = target->first;
        if (result.accessibilityTrusted) {
            auto reading = reader->onAccessibility<bool>([pid = target->second](AccessibilityService& accessibility) {
                const std::shared_ptr<AccessibleElement> application = accessibility.application(pid);
                const int count = application ? application->childCount().value_or(0) : 0;
                for (int i = 0; i < count; ++i)
                    if (const auto window = application->child(i); window && !window->title().value_or(QString()).isEmpty())
                        return true;
                return false;
            });
            result.accessibilityReadWorks = co_await reading;
        }
    }

    auto explaining = reader->unavailableReason();
    const QString unavailable = co_await explaining;
    result.systemEventsWorks = unavailable.isEmpty();
    if (!unavailable.isEmpty())
        result.systemEventsError = unavailable;

    auto checkingInstalled = reader->isInstalled(chromeIdentity);
    const bool chromeInstalled = co_await checkingInstalled;
    m_chromeInstalled = chromeInstalled;
    if (!chromeInstalled) {
        result.chromeAutomationWorks = true;
    } else {
        auto checking = tabs->checkAutomation(chromeIdentity);
        result.chromeAutomationError = co_await checking;
        result.chromeAutomationWorks = !result.chromeAutomationError;
    }
    result.bundlePath = QCoreApplication::applicationFilePath();
    result.bundleID = QString::fromLatin1(AppIdentity::bundleIdentifier);
    co_return result;
}

QStringList DesktopPermissionProbe::diagnosticsText(const Result& result) const
{
    QStringList lines{
        QStringLiteral("This app: ") + result.bundleID,
        QStringLiteral("Path: ") + result.bundlePath,
        QStringLiteral("Accessibility trusted: ") + (result.accessibilityTrusted ? QStringLiteral("yes") : QStringLiteral("no")),
        result.accessibilityProbeApp
            ? QStringLiteral("Accessibility read test (") + *result.accessibilityProbeApp + QStringLiteral("): ")
                + (result.accessibilityReadWorks ? passed : failed)
            : QStringLiteral("Accessibility read test: skipped (open Cursor or Chrome first)"),
    };
    if (result.accessibilityAXError && !result.accessibilityReadWorks)
        lines.append(QStringLiteral("Accessibility API error code: ") + QString::number(*result.accessibilityAXError));
    lines.append(outcomeLine(QStringLiteral("Window list (X11): "), result.systemEventsWorks, result.systemEventsError));
    if (m_chromeInstalled)
        lines.append(outcomeLine(QStringLiteral("Chrome page tree: "), result.chromeAutomationWorks,
                                 result.chromeAutomationError));
    return lines;
}

}  // namespace vesk
