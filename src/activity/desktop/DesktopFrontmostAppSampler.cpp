#include "activity/desktop/DesktopFrontmostAppSampler.h"

#include "activity/desktop/DesktopActivityReader.h"
#include "core/AppIdentity.h"

#include <QCoreApplication>
#include <QCoroFuture>

namespace vesk {

DesktopFrontmostAppSampler::DesktopFrontmostAppSampler(std::shared_ptr<DesktopActivityReader> reader)
    : m_reader(std::move(reader))
{
}

QString DesktopFrontmostAppSampler::ownBundleID() const
{
    return QString::fromLatin1(AppIdentity::bundleIdentifier);
}

QCoro::Task<std::optional<QString>> DesktopFrontmostAppSampler::frontmostBundleID()
{
    auto reading = m_reader->activeWindow();
    const std::optional<DesktopApplications::Window> window = co_await reading;
    if (!window)
        co_return std::nullopt;
    if (window->pid == QCoreApplication::applicationPid())
        co_return ownBundleID();
    if (window->identity.isEmpty())
        co_return std::nullopt;
    co_return window->identity;
}

QCoro::Task<std::optional<ActivityFrontmostAppSampler::FrontmostApp>> DesktopFrontmostAppSampler::frontmostApp()
{
    auto reading = m_reader->activeWindow();
    const std::optional<DesktopApplications::Window> window = co_await reading;
    // The tracker never reports itself as the user's activity.
    if (!window || window->pid == QCoreApplication::applicationPid() || window->identity == ownBundleID())
        co_return std::nullopt;
    const QString name = window->appName.trimmed();
    if (name.isEmpty() || window->identity.isEmpty())
        co_return std::nullopt;
    co_return FrontmostApp{name, window->identity, qint32(window->pid)};
}

QCoro::Task<double> DesktopFrontmostAppSampler::idleSeconds()
{
    auto reading = m_reader->idleMilliseconds();
    const std::optional<qint64> idle = co_await reading;
    co_return idle ? double(*idle) / 1000.0 : 0.0;
}

QCoro::Task<QList<ActivityFrontmostAppSampler::FrontmostApp>> DesktopFrontmostAppSampler::runningApplications()
{
    auto listing = m_reader->runningApplications();
    const QList<ActivityRunningAppOption> running = co_await listing;
    QList<FrontmostApp> apps;
    for (const ActivityRunningAppOption& app : running)
        apps.append({app.name, app.bundleID, 0});
    co_return apps;
}

}  // namespace vesk
