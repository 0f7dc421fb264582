#pragma once

#include "activity/ActivityFrontmostAppSampler.h"

#include <memory>

namespace vesk {

class DesktopActivityReader;

// The application in front and the idle time, read from the desktop off the GUI thread. This program's own
// windows (by process) count as this program. An idle time the desktop does not give reads as 0, so that it never
// makes the tracker skip a poll.
class DesktopFrontmostAppSampler final : public ActivityFrontmostAppSampler {
public:
    explicit DesktopFrontmostAppSampler(std::shared_ptr<DesktopActivityReader> reader);

    QCoro::Task<std::optional<FrontmostApp>> frontmostApp() override;
    QCoro::Task<std::optional<QString>> frontmostBundleID() override;
    QCoro::Task<double> idleSeconds() override;
    QString ownBundleID() const override;
    QCoro::Task<QList<FrontmostApp>> runningApplications() override;

private:
    std::shared_ptr<DesktopActivityReader> m_reader;
};

}  // namespace vesk
