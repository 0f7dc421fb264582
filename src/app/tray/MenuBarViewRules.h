#pragma once

#include "meeting/account/CalendarConnection.h"
#include "meeting/base/SessionStates.h"

#include <QString>
#include <optional>

namespace vesk {

// The popover's decisions that depend only on the session's status, sign-in and remaining allowance, kept apart
// from the widgets so each rule reads as a table.
namespace MenuBarViewRules {

// The main window's sections the popover opens.
inline constexpr auto homeSection = "home";
inline constexpr auto todaySection = "today";
inline constexpr auto meetingSection = "meeting";
inline constexpr auto screenRecordingSection = "screenRecording";
inline constexpr auto settingsSection = "settings";
// The row that stands for the speech-model set-up while the session asks for it.
inline constexpr auto modelsNeededText = "Speech models needed";
inline constexpr auto setUpModelsText = "Set Up\u2026";

QString meetingButtonTitle(const SessionStatus& status);
// The symbol's name, as the icon theme would call it.
QString meetingButtonIcon(const SessionStatus& status);
bool isNoteButtonDisabled(const SessionStatus& status, bool isSignedIn);
std::optional<QString> usageWarningText(const SessionStatus& status, std::optional<qint64> remainingSeconds);
// The orange line under the status while recording far behind the audio; none up to a minute behind.
std::optional<QString> backlogNotice(bool isRecording, double backlogSeconds);
// The calendar notice: not connected (once the calendar has said so), else the sync error while no meeting is being
// captured or finished.
std::optional<QString> calendarNotice(const SessionStatus& status, CalendarConnection calendarConnection,
                                      const std::optional<QString>& calendarSyncError);
// True while the model loads, the meeting records or finishes.
bool isCapturingOrFinishing(const SessionStatus& status);

}  // namespace MenuBarViewRules

}  // namespace vesk
