#pragma once

#include "app/mainwindow/MainWindowSection.h"
#include "app/mainwindow/MainWindowState.h"
#include "meeting/account/CalendarConnection.h"
#include "meeting/base/SessionStates.h"
#include "meeting/account/UpcomingMeetings.h"
#include "service/VeskCalendarRecords.h"
#include "service/VeskUsageSummary.h"
#include "widgets/Tint.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>

// The main window's decisions as pure rules: what each sidebar row carries, what the home pane's tiles, cards
// and status lines say, and which web links may be offered. The views only draw what these return.
namespace vesk::MainWindowRules {


struct SidebarAccessory {
    enum class Kind { none, dot, badge };
    Kind kind = Kind::none;
    Tint tint = Tint::secondary;  // a dot's colour
    int count = 0;                // a badge's number
    bool operator==(const SidebarAccessory&) const = default;
    static SidebarAccessory none() { return {}; }
    static SidebarAccessory dot(Tint tint) { return {Kind::dot, tint, 0}; }
    static SidebarAccessory badge(int count) { return {Kind::badge, Tint::secondary, count}; }
};

// Everything the sidebar rows are computed from.
struct SidebarInputs {
    bool signedIn = false;
    SessionStatus status;
    std::optional<int> tasksDueToday;  // none without a today payload
    ScreenRecordingState::Phase screenPhase = ScreenRecordingState::Phase::idle;
    int screenDrafts = 0;
    int pendingNotes = 0;
    bool activityTracking = false;
};

SidebarAccessory sidebarAccessory(MainWindowSection section, const SidebarInputs& inputs);

// "Good morning" 5–11, "Good afternoon" 12–16, "Good evening" otherwise.
QString greeting(int hour);

// Loading the model or recording.
bool isRecording(const SessionStatus& status);
// The notes pane's busy meeting: loading the model, recording or finishing.
bool isMeetingBusy(const SessionStatus& status);

QString meetingTileTitle(const SessionStatus& status);
bool newNoteTileDisabled(const SessionStatus& status, bool signedIn);

// The event the upcoming-meeting card is about: the current meeting, else the next one at its start, else the
// first listed.
std::optional<VeskCalendarEvent> upcomingEvent(const UpcomingMeetings::CalendarSnapshot& calendar);

struct PrepStatus {
    QString text;
    Tint tint = Tint::secondary;
    bool operator==(const PrepStatus&) const = default;
};
// From the stored sheet's readiness (0 nothing, 1 in progress, 2 ready); none when no sheet is stored.
PrepStatus prepStatus(const std::optional<int>& readiness);

QString activityStatusText(bool trackingActive, bool trackingEnabled, bool trackingPaused);
// The Calendar line of Home's status card; before the calendar's first answer, the feed's line for that time.
QString calendarStatusText(CalendarConnection connection, const std::optional<QString>& notKnownYetLine);
// "<n> waiting to sync".
QString pendingNotesStatusText(int count);

// The current meeting's join address while it has not ended, else the next meeting's.
std::optional<QUrl> joinMeetingURL(const UpcomingMeetings::CalendarSnapshot& calendar, const QDateTime& now);

// A page of the web application: the configured base address with `path` appended, offered only when the
// result is an http or https address on the base address's own host whose path ends in `path` (a base
// address carrying a query or a fragment would swallow the path).
std::optional<QUrl> webLink(const QString& apiBaseURL, const QString& path);
inline constexpr auto notesPath = "/app/notes";
inline constexpr auto plannerPath = "/app/planner";

}  // namespace vesk::MainWindowRules
