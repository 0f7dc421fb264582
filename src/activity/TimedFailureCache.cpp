#include "activity/TimedFailureCache.h"

namespace vesk {

std::optional<QString> TimedFailureCache::cachedFailure(const QString& bundleID)
{
    const std::lock_guard lock(m_lock);
    const auto found = m_failures.constFind(bundleID);
    if (found == m_failures.cend())
        return std::nullopt;
    if (Clock::shared().now() - found->recordedAt > failureLifetime) {
        m_failures.erase(found);
        return std::nullopt;
    }
    return found->error;
}

void TimedFailureCache::recordFailure(const QString& bundleID, const std::optional<QString>& error)
{
    const std::lock_guard lock(m_lock);
    if (error)
        m_failures.insert(bundleID, {*error, Clock::shared().now()});
    else
        m_failures.remove(bundleID);
}

void TimedFailureCache::forget(const QString& bundleID)
{
    const std::lock_guard lock(m_lock);
    m_failures.remove(bundleID);
    m_lastReports.remove(bundleID);
}

bool TimedFailureCache::shouldReportFailure(const QString& bundleID)
{
    const std::lock_guard lock(m_lock);
    const Clock::Duration now = Clock::shared().now();
    const auto last = m_lastReports.constFind(bundleID);
    if (last != m_lastReports.cend() && now - *last < reportInterval)
        return false;
    m_lastReports.insert(bundleID, now);
    return true;
}

void TimedFailureCache::reset()
{
    const std::lock_guard lock(m_lock);
    m_failures.clear();
    m_lastReports.clear();
}

}  // namespace vesk
