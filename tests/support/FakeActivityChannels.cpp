#include "FakeActivityChannels.h"

namespace vesk::test {

// Members are copied into the result explicitly (the await rule, core/Async.h).
QCoro::Task<std::optional<ActivityFrontmostAppSampler::FrontmostApp>> FakeFrontmostAppSampler::frontmostApp()
{
    co_return std::optional<FrontmostApp>(app);
}

QCoro::Task<std::optional<QString>> FakeFrontmostAppSampler::frontmostBundleID()
{
    co_return std::optional<QString>(frontBundleID);
}

QCoro::Task<double> FakeFrontmostAppSampler::idleSeconds()
{
    co_return idle;
}

QCoro::Task<QList<ActivityFrontmostAppSampler::FrontmostApp>> FakeFrontmostAppSampler::runningApplications()
{
    co_return QList<FrontmostApp>(running);
}

QCoro::Task<QString> FakeWindowTitleReader::frontWindowTitle(QString appName, qint32)
{
    co_return QString(title.isEmpty() ? appName : title);
}

QCoro::Task<QString> FakeWindowTitleReader::diagnostics(QString, qint32)
{
    co_return QString(diagnosticsText);
}

QCoro::Task<std::optional<QString>> FakeWindowTitleReader::systemEventsTitle(QString)
{
    co_return std::nullopt;
}

QCoro::Task<BrowserTabDetector::Result> FakeBrowserTabDetector::detect(QString)
{
    ++detections;
    co_return Result(result);
}

std::optional<QString> FakeBrowserTabDetector::pageTitle(const QString& windowTitle, const QString& bundleID) const
{
    const auto browser = browsers.constFind(bundleID);
    if (browser == browsers.constEnd())
        return std::nullopt;
    const QString suffix = QStringLiteral(" - ") + *browser;
    if (!windowTitle.endsWith(suffix))
        return std::nullopt;
    const QString page = windowTitle.left(windowTitle.size() - suffix.size()).trimmed();
    if (page.isEmpty())
        return std::nullopt;
    return page;
}

QCoro::Task<std::optional<QString>> FakeBrowserTabDetector::checkAutomation(QString)
{
    co_return std::nullopt;
}

QCoro::Task<ActivityPermissionProbe::Result> FakePermissionProbe::run()
{
    ++runs;
    co_return Result(result);
}

QStringList FakePermissionProbe::diagnosticsText(const Result& probed) const
{
    return {QStringLiteral("Accessibility trusted: ") + (probed.accessibilityTrusted ? QStringLiteral("yes")
                                                                                     : QStringLiteral("no"))};
}

QCoro::Task<BrowserAutomationChecker::Status> FakeAutomationChecker::status()
{
    co_return Status(answer);
}

}  // namespace vesk::test
