#include "activity/desktop/DesktopWindowTitleReader.h"

#include "activity/desktop/DesktopActivityReader.h"
#include "platform/AccessibleElement.h"

#include <QCoroFuture>

namespace vesk {

namespace {

QString quoted(const std::optional<QString>& title, const QString& channel)
{
    return title ? channel + QStringLiteral(": \u201C") + *title + QStringLiteral("\u201D")
                 : channel + QStringLiteral(": no title");
}

}  // namespace

DesktopWindowTitleReader::DesktopWindowTitleReader(std::shared_ptr<DesktopActivityReader> reader)
    : m_reader(std::move(reader))
{
}

std::optional<QString> DesktopWindowTitleReader::longestTitle(const QStringList& titles, const QString& appName)
{
    std::optional<QString> best;
    for (const QString& raw : titles) {
        const QString title = raw.trimmed();
        if (title.isEmpty() || title == appName)
            continue;
        if (!best || title.size() > best->size())
            best = title;
    }
    return best;
}

QCoro::Task<std::optional<QString>> DesktopWindowTitleReader::windowListTitle(QString appName, qint32 pid)
{
    auto reading = m_reader->windows();
    const QList<DesktopApplications::Window> windows = co_await reading;
    QStringList titles;
    for (const DesktopApplications::Window& window : windows)
        if (window.pid == pid && window.normal)
            titles.append(window.title);
    co_return longestTitle(titles, appName);
}

QCoro::Task<std::optional<QString>> DesktopWindowTitleReader::accessibilityTitle(QString appName, qint32 pid)
{
    auto reading = m_reader->onAccessibility<std::optional<QString>>(
        [appName, pid](AccessibilityService& accessibility) -> std::optional<QString> {
            const std::shared_ptr<AccessibleElement> application = accessibility.application(pid);
            if (!application)
                return std::nullopt;
            QStringList titles;
            const int count = application->childCount().value_or(0);
            for (int i = 0; i < count; ++i) {
                const std::shared_ptr<AccessibleElement> window = application->child(i);
                if (!window)
                    continue;
                const QString title = window->title().value_or(QString()).trimmed();
                // The active window's informative title is the answer; the others only stand in for it.
                if (window->states().contains(QLatin1String(AccessibleElement::activeState)) && !title.isEmpty()
                    && title.compare(appName, Qt::CaseInsensitive) != 0)
                    return title;
                titles.append(title);
            }
            return longestTitle(titles, appName);
        });
    const std::optional<QString> title = co_await reading;
    co_return title;
}

QCoro::Task<std::optional<QString>> DesktopWindowTitleReader::systemEventsTitle(QString)
{
    co_return std::nullopt;
}

QCoro::Task<QString> DesktopWindowTitleReader::frontWindowTitle(QString appName, qint32 pid)
{
    auto listing = windowListTitle(appName, pid);
    const std::optional<QString> fromList = co_await listing;
    if (fromList && *fromList != appName)
        co_return *fromList;
    auto asking = accessibilityTitle(appName, pid);
    const std::optional<QString> fromAccessibility = co_await asking;
    if (fromAccessibility && *fromAccessibility != appName)
        co_return *fromAccessibility;
    co_return appName;
}

QCoro::Task<QString> DesktopWindowTitleReader::diagnostics(QString appName, qint32 pid)
{
    auto enabling = m_reader->accessibilityEnabled();
    const bool trusted = co_await enabling;
    auto explaining = m_reader->unavailableReason();
    const QString unavailable = co_await explaining;
    auto listing = windowListTitle(appName, pid);
    const std::optional<QString> fromList = co_await listing;
    auto asking = accessibilityTitle(appName, pid);
    const std::optional<QString> fromAccessibility = co_await asking;
    auto choosing = frontWindowTitle(appName, pid);
    const QString used = co_await choosing;
    const QStringList lines{
        QStringLiteral("Accessibility trusted: ")
            + (trusted ? QStringLiteral("yes") : QStringLiteral("no \u2014 switch on the desktop's accessibility support")),
        unavailable.isEmpty() ? quoted(fromList, QStringLiteral("Window list (X11)"))
                              : QStringLiteral("Window list (X11): not readable \u2014 ") + unavailable,
        quoted(fromAccessibility, QStringLiteral("Accessibility API")),
        QStringLiteral("Using: \u201C") + used + QStringLiteral("\u201D"),
    };
    co_return lines.join(QLatin1Char('\n'));
}

}  // namespace vesk
