#include "platform/linux/LinuxDesktopApplications.h"

#include "platform/AccessibilityService.h"
#include "platform/linux/LinuxApplicationIdentity.h"
#include "platform/linux/LinuxDesktopEntries.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11DesktopWindows.h"

#include <QCoreApplication>
#include <QThread>

namespace vesk {

LinuxDesktopApplications::LinuxDesktopApplications(X11DesktopWindows& windows, AccessibilityService& accessibility)
    : m_windows(windows), m_accessibility(accessibility)
{
}

QString LinuxDesktopApplications::unavailableReason()
{
    if (X11Connection::isWaylandSession())
        return QStringLiteral("On Wayland this desktop does not tell other applications which window is in front, "
                              "what other windows are called or how long you have been idle: activity tracking "
                              "sees only applications that show themselves on the accessibility bus. Log in to an "
                              "X11 session for window titles and idle time.");
    if (!X11Connection::shared().display())
        return X11Connection::shared().error();
    return {};
}

DesktopApplications::Window LinuxDesktopApplications::describe(const X11WindowInfo& info)
{
    const LinuxApplicationIdentity::WindowIdentity identity{info.applicationID, info.className, info.instanceName};
    const std::optional<LinuxDesktopEntries::Entry> entry =
        LinuxDesktopEntries::installed().forWindow(info.applicationID, info.className, info.instanceName);
    Window window;
    window.pid = info.pid;
    window.identity = LinuxApplicationIdentity::bundleID(
        {entry ? entry->id : identity.desktopID, identity.className, identity.instanceName});
    window.appName = (entry ? entry->name : LinuxApplicationIdentity::knownName(window.identity).value_or(info.className))
                         .trimmed();
    window.title = info.title;
    window.normal = info.normal;
    return window;
}

std::optional<DesktopApplications::Window> LinuxDesktopApplications::focusedAccessibleWindow()
{
    // A blocking hop onto the accessibility thread: these reads are asked from the activity reader's worker queue,
    // never from the GUI thread, which must not stand still while the bus answers.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        qFatal("LinuxDesktopApplications: accessibility read on the GUI thread");
    std::optional<Window> found;
    AccessibilityService& accessibility = m_accessibility;
    accessibility.run([&found, &accessibility] {
        std::shared_ptr<AccessibleElement> element = accessibility.focusedElement();
        const std::optional<qint64> pid = element ? element->processId() : std::nullopt;
        const std::shared_ptr<AccessibleElement> application = pid ? accessibility.application(*pid) : nullptr;
        if (!application)
            return;
        Window window;
        window.pid = *pid;
        window.appName = application->title().value_or(QString()).trimmed();
        window.identity = LinuxApplicationIdentity::bundleID({QString(), window.appName, window.appName});
        if (const auto known = LinuxApplicationIdentity::knownName(window.identity))
            window.appName = *known;
        // The focused element's window is its nearest ancestor that is a frame, window or dialog.
        constexpr int maximumDepth = 64;
        for (int depth = 0; element && depth < maximumDepth; ++depth, element = element->parent()) {
            const QString role = element->role().value_or(QString());
            if (role == QLatin1String("frame") || role == QLatin1String("window") || role == QLatin1String("dialog")) {
                window.title = element->title().value_or(QString());
                window.normal = role != QLatin1String("dialog");
                break;
            }
        }
        found = window;
    }).waitForFinished();
    return found;
}

std::optional<DesktopApplications::Window> LinuxDesktopApplications::activeWindow()
{
    if (X11Connection::isWaylandSession())
        return focusedAccessibleWindow();
    const std::optional<X11WindowInfo> info = m_windows.activeWindowInfo();
    if (!info)
        return std::nullopt;
    return describe(*info);
}

QList<DesktopApplications::Window> LinuxDesktopApplications::windows()
{
    QList<Window> windows;
    if (X11Connection::isWaylandSession())
        return windows;
    for (const X11WindowInfo& info : m_windows.clientWindowInfos())
        windows.append(describe(info));
    return windows;
}

std::optional<qint64> LinuxDesktopApplications::idleMilliseconds()
{
    if (X11Connection::isWaylandSession())
        return std::nullopt;
    return m_windows.idleMilliseconds();
}

bool LinuxDesktopApplications::isInstalled(const QString& identity)
{
    return LinuxApplicationIdentity::isInstalled(identity, [](const QString& desktopID) {
        return LinuxDesktopEntries::installed().contains(desktopID);
    });
}

}  // namespace vesk
