#pragma once

#include "meeting/base/SessionStates.h"

#include <QColor>
#include <QIcon>
#include <QStringList>
#include <optional>

namespace vesk {

// What the tray icon says at a glance, in order of precedence: a meeting being captured, finished or paused, then
// activity tracking, then nothing.
enum class MenuBarIconState { none, recording, processing, paused, tracking };

// The icon's state from the session's status (none without a session) and whether activity tracking runs. Error
// and idle fall through to tracking or none.
MenuBarIconState menuBarIconState(const std::optional<SessionStatus>& status, bool trackingActive);

// The dot drawn at the icon's bottom-right corner: red while recording or processing, orange while paused, green
// while tracking, none otherwise.
std::optional<QColor> menuBarDotColour(MenuBarIconState state);

// The short status text: a blank, then the status words joined by blanks; empty when there are none. A tray has no title beside
// its icon, so this text is the tooltip's second line.
QString menuBarStatusTitle(const QStringList& parts);

// The title's parts: "•" when notes are waiting, then the compact meeting text when there is one.
QStringList menuBarTitleParts(int pendingNotesCount, const std::optional<QString>& compactMeetingText);

// The tray image: a monochrome shape in the panel's text colour (light on dark panels, dark on light ones) inside
// a thin halo of the other shade, so that it shows on a panel of either shade, with the dot, if any, on a ring of
// the panel's background colour.
QIcon menuBarStatusIcon(const std::optional<QColor>& dot, bool darkPanel);

}  // namespace vesk
