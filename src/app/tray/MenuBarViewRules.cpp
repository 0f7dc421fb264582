#include "app/tray/MenuBarViewRules.h"

namespace vesk::MenuBarViewRules {

namespace {
using Kind = SessionStatus::Kind;
constexpr qint64 secondsPerMinute = 60;
// Below this many seconds left the popover warns during a meeting.
constexpr qint64 lowAllowanceSeconds = 299;
constexpr double backlogNoticeAfterSeconds = 60.0;
}  // namespace

bool isCapturingOrFinishing(const SessionStatus& status)
{
    return status.kind() == Kind::loadingModel || status.kind() == Kind::recording || status.kind() == Kind::processing;
}

QString meetingButtonTitle(const SessionStatus& status)
{
    switch (status.kind()) {
    case Kind::loadingModel:
        return QStringLiteral("Loading\u2026");
    case Kind::recording:
        return QStringLiteral("Stop Meeting");
    case Kind::paused:
        return QStringLiteral("Resume / End");
    case Kind::processing:
        return QStringLiteral("Processing\u2026");
    case Kind::idle:
    case Kind::error:
        break;
    }
    return QStringLiteral("Start Meeting");
}

QString meetingButtonIcon(const SessionStatus& status)
{
    switch (status.kind()) {
    case Kind::loadingModel:
    case Kind::recording:
        return QStringLiteral("media-playback-stop");
    case Kind::paused:
        return QStringLiteral("media-playback-start");
    case Kind::processing:
        return QStringLiteral("hourglass");
    case Kind::idle:
    case Kind::error:
        break;
    }
    return QStringLiteral("media-record");
}

bool isNoteButtonDisabled(const SessionStatus& status, bool isSignedIn)
{
    return !isSignedIn || isCapturingOrFinishing(status) || status.kind() == Kind::paused;
}

std::optional<QString> usageWarningText(const SessionStatus& status, std::optional<qint64> remainingSeconds)
{
    if (!remainingSeconds)
        return std::nullopt;
    const qint64 r = *remainingSeconds;
    if (r < 1)
        return QStringLiteral("Monthly recording limit reached.");
    if (isCapturingOrFinishing(status) && r <= lowAllowanceSeconds) {
        const qint64 minutes = r < secondsPerMinute ? 1 : r / secondsPerMinute;
        return QStringLiteral("About %1 min left this month.").arg(minutes);
    }
    return std::nullopt;
}

std::optional<QString> backlogNotice(bool isRecording, double backlogSeconds)
{
    if (!isRecording || !(backlogSeconds > backlogNoticeAfterSeconds))
        return std::nullopt;
    const auto minutes = std::max<qint64>(1, static_cast<qint64>(backlogSeconds / secondsPerMinute));
    return QStringLiteral("About %1 min behind. ").arg(minutes)
           + QStringLiteral("Audio is saved \u2014 keep the app open to catch up after you stop.");
}

std::optional<QString> calendarNotice(const SessionStatus& status, CalendarConnection calendarConnection,
                                      const std::optional<QString>& calendarSyncError)
{
    if (calendarConnection == CalendarConnection::notConnected)
        return QStringLiteral("Google Calendar not connected in Vesk Planner.");
    if (calendarSyncError && !isCapturingOrFinishing(status))
        return calendarSyncError;
    return std::nullopt;
}

}  // namespace vesk::MenuBarViewRules
