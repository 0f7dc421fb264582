#include "activity/desktop/DesktopActivityReader.h"

#include <QCoreApplication>

namespace vesk {

DesktopActivityReader::DesktopActivityReader(DesktopApplications& applications, AccessibilityService& accessibility)
    : m_applications(applications), m_accessibility(accessibility)
{
}

QFuture<std::optional<DesktopApplications::Window>> DesktopActivityReader::activeWindow()
{
    return m_queue.run([this] { return m_applications.activeWindow(); });
}

QFuture<QList<DesktopApplications::Window>> DesktopActivityReader::windows()
{
    return m_queue.run([this] { return readWindows(); });
}

QFuture<std::optional<qint64>> DesktopActivityReader::idleMilliseconds()
{
    return m_queue.run([this] { return m_applications.idleMilliseconds(); });
}

QFuture<QString> DesktopActivityReader::unavailableReason()
{
    return m_queue.run([this] { return m_applications.unavailableReason(); });
}

QFuture<bool> DesktopActivityReader::accessibilityEnabled()
{
    return m_queue.run([this] { return m_accessibility.isEnabled(); });
}

QFuture<bool> DesktopActivityReader::isInstalled(QString identity)
{
    return m_queue.run([this, identity] { return m_applications.isInstalled(identity); });
}

QFuture<std::optional<qint64>> DesktopActivityReader::processOf(QString identity)
{
    return m_queue.run([this, identity]() -> std::optional<qint64> {
        for (const DesktopApplications::Window& window : readWindows())
            if (window.identity == identity && window.pid > 0)
                return window.pid;
        return std::nullopt;
    });
}

QFuture<QList<ActivityRunningAppOption>> DesktopActivityReader::runningApplications()
{
    const qint64 ownProcess = QCoreApplication::applicationPid();
    return m_queue.run([this, ownProcess] {
        QList<ActivityRunningAppOption> options;
        QSet<QString> seen;
        for (const DesktopApplications::Window& window : readWindows()) {
            if (!window.normal || window.pid == ownProcess || window.identity.isEmpty() || window.appName.isEmpty()
                || seen.contains(window.identity))
                continue;
            seen.insert(window.identity);
            options.append({window.identity, window.appName});
        }
        return options;
    });
}

bool DesktopActivityReader::wasRunning(const QString& identity) const
{
    const std::lock_guard lock(m_lock);
    return m_running.contains(identity);
}

QList<DesktopApplications::Window> DesktopActivityReader::readWindows()
{
    QList<DesktopApplications::Window> windows = m_applications.windows();
    QSet<QString> running;
    for (const DesktopApplications::Window& window : windows)
        running.insert(window.identity);
    const std::lock_guard lock(m_lock);
    m_running = std::move(running);
    return windows;
}

}  // namespace vesk
