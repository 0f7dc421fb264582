#pragma once

#include "config/ActivityRunningAppOption.h"
#include "core/SerialExecutor.h"
#include "platform/AccessibilityService.h"
#include "platform/DesktopApplications.h"

#include <QFuture>
#include <QSet>
#include <memory>
#include <mutex>

namespace vesk {

// What the desktop channels of activity tracking share: the desktop's applications, read on a queue of their own
// (each read waits on the window system), and the accessibility layer, read on its own thread. Nothing here runs
// on the GUI thread; callers await the futures. Remembers which applications were running at the last read of the
// window list, for the questions that must be answered at once.
class DesktopActivityReader {
public:
    DesktopActivityReader(DesktopApplications& applications, AccessibilityService& accessibility);

    QFuture<std::optional<DesktopApplications::Window>> activeWindow();
    QFuture<QList<DesktopApplications::Window>> windows();
    QFuture<std::optional<qint64>> idleMilliseconds();
    QFuture<QString> unavailableReason();
    // Whether the accessibility bus is reachable and switched on (a session-bus call, made on this reader's queue).
    QFuture<bool> accessibilityEnabled();
    QFuture<bool> isInstalled(QString identity);
    // The process of a running application with this identity, from a fresh read of the window list.
    QFuture<std::optional<qint64>> processOf(QString identity);

    // The applications with an ordinary window, one row per identity in the order of the window list, this
    // program left out: the running half of the excluded-applications picker.
    QFuture<QList<ActivityRunningAppOption>> runningApplications();

    // Whether the application had a window at the last read of the window list.
    bool wasRunning(const QString& identity) const;

    // Runs `work` on the accessibility thread and answers its result.
    template <typename R>
    QFuture<R> onAccessibility(std::function<R(AccessibilityService&)> work)
    {
        auto result = std::make_shared<R>();
        AccessibilityService* accessibility = &m_accessibility;
        QFuture<void> done = m_accessibility.run([result, accessibility, work = std::move(work)] {
            *result = work(*accessibility);
        });
        return done.then([result] { return *result; });
    }

private:
    QList<DesktopApplications::Window> readWindows();

    DesktopApplications& m_applications;
    AccessibilityService& m_accessibility;
    mutable std::mutex m_lock;
    QSet<QString> m_running;
    SerialExecutor m_queue{QStringLiteral("ActivityDesktop")};
};

}  // namespace vesk
