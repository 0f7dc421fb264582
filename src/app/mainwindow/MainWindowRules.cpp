#include "app/mainwindow/MainWindowRules.h"

#include "config/FlexibleDateParser.h"

#include <algorithm>

namespace vesk::MainWindowRules {

namespace {

using Kind = SessionStatus::Kind;
using Phase = ScreenRecordingState::Phase;

}  // namespace

bool isRecording(const SessionStatus& status)
{
    return status.kind() == Kind::loadingModel || status.kind() == Kind::recording;
}

bool isMeetingBusy(const SessionStatus& status)
{
    return isRecording(status) || status.kind() == Kind::processing;
}

SidebarAccessory sidebarAccessory(MainWindowSection section, const SidebarInputs& inputs)
{
    switch (section) {
    case MainWindowSection::today:
        if (inputs.tasksDueToday && *inputs.tasksDueToday > 0 && inputs.signedIn)
            return SidebarAccessory::badge(*inputs.tasksDueToday);
        return SidebarAccessory::none();
    case MainWindowSection::meeting:
        if (isRecording(inputs.status))
            return SidebarAccessory::dot(Tint::red);
        if (inputs.status.kind() == Kind::processing)
            return SidebarAccessory::dot(Tint::blue);
        if (inputs.status.kind() == Kind::paused)
            return SidebarAccessory::dot(Tint::orange);
        return SidebarAccessory::none();
    case MainWindowSection::screenRecording:
        if (inputs.screenPhase == Phase::recording)
            return SidebarAccessory::dot(Tint::red);
        if (inputs.screenPhase == Phase::paused)
            return SidebarAccessory::dot(Tint::orange);
        if (inputs.screenPhase == Phase::trimming || inputs.screenDrafts > 0)
            return SidebarAccessory::badge(std::max(inputs.screenDrafts, 1));
        return SidebarAccessory::none();
    case MainWindowSection::notes:
        return inputs.pendingNotes >= 1 ? SidebarAccessory::badge(inputs.pendingNotes) : SidebarAccessory::none();
    case MainWindowSection::activity:
        return inputs.activityTracking ? SidebarAccessory::dot(Tint::green) : SidebarAccessory::none();
    case MainWindowSection::home:
    case MainWindowSection::dictation:
    case MainWindowSection::settings:
        break;
    }
    return SidebarAccessory::none();
}

QString greeting(int hour)
{
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("Good morning");
    if (hour >= 12 && hour <= 16)
        return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

QString meetingTileTitle(const SessionStatus& status)
{
    if (isRecording(status))
        return QStringLiteral("Stop Meeting");
    if (status.kind() == Kind::paused)
        return QStringLiteral("Resume / End");
    if (status.kind() == Kind::processing)
        return QStringLiteral("Processing\u2026");
    return QStringLiteral("Start Meeting");
}

bool newNoteTileDisabled(const SessionStatus& status, bool signedIn)
{
    return !signedIn || isMeetingBusy(status) || status.kind() == Kind::paused;
}

std::optional<VeskCalendarEvent> upcomingEvent(const UpcomingMeetings::CalendarSnapshot& calendar)
{
    const auto& events = calendar.upcomingMeetings;
    const auto findFirst = [&events](auto&& matches) -> std::optional<VeskCalendarEvent> {
        const auto it = std::find_if(events.begin(), events.end(), matches);
        return it == events.end() ? std::nullopt : std::optional<VeskCalendarEvent>(*it);
    };
    if (calendar.currentMeetingTitle) {
        if (auto found = findFirst([&](const VeskCalendarEvent& event) {
                return UpcomingMeetings::displayTitle(event) == *calendar.currentMeetingTitle;
            }))
            return found;
    }
    if (calendar.nextMeetingTitle && calendar.nextMeetingStart) {
        if (auto found = findFirst([&](const VeskCalendarEvent& event) {
                if (UpcomingMeetings::displayTitle(event) != *calendar.nextMeetingTitle)
                    return false;
                const auto start = FlexibleDateParser::parse(event.start);
                return start && *start == *calendar.nextMeetingStart;
            }))
            return found;
    }
    if (events.isEmpty())
        return std::nullopt;
    return events.first();
}

PrepStatus prepStatus(const std::optional<int>& readiness)
{
    if (readiness == 2)
        return {QStringLiteral("Prep ready"), Tint::green};
    if (readiness == 1)
        return {QStringLiteral("In progress"), Tint::orange};
    return {QStringLiteral("No prep"), Tint::secondary};
}

QString activityStatusText(bool trackingActive, bool trackingEnabled, bool trackingPaused)
{
    if (trackingActive)
        return QStringLiteral("Tracking");
    if (trackingEnabled && trackingPaused)
        return QStringLiteral("Paused");
    if (trackingEnabled)
        return QStringLiteral("Enabled");
    return QStringLiteral("Off");
}

QString calendarStatusText(CalendarConnection connection, const std::optional<QString>& notKnownYetLine)
{
    switch (connection) {
    case CalendarConnection::connected:
        return QStringLiteral("Google Calendar connected");
    case CalendarConnection::notConnected:
        return QStringLiteral("Not connected");
    case CalendarConnection::notKnownYet:
        break;
    }
    return notKnownYetLine.value_or(QString());
}

QString pendingNotesStatusText(int count)
{
    return QString::number(count) + QStringLiteral(" waiting to sync");
}

std::optional<QUrl> joinMeetingURL(const UpcomingMeetings::CalendarSnapshot& calendar, const QDateTime& now)
{
    const bool currentOngoing = calendar.currentMeetingURL
        && (!calendar.currentMeetingEnd || *calendar.currentMeetingEnd > now);
    return currentOngoing ? calendar.currentMeetingURL : calendar.nextMeetingURL;
}

std::optional<QUrl> webLink(const QString& apiBaseURL, const QString& path)
{
    const QUrl base(apiBaseURL.trimmed(), QUrl::StrictMode);
    const QUrl url(apiBaseURL.trimmed() + path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || !base.isValid() || url.host().isEmpty() || url.host() != base.host()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.hasQuery()
        || url.hasFragment() || !url.path().endsWith(path))
        return std::nullopt;
    return url;
}

}  // namespace vesk::MainWindowRules
