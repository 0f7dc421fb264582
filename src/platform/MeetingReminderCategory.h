#pragma once

#include "platform/NotificationService.h"

namespace vesk::MeetingReminderCategory {

// The one notification category the application registers: a reminder shortly before a calendar meeting, with
// the buttons to start recording it or to open its preparation. Only this category may start a recording.
inline constexpr auto identifier = "MEETING_REMINDER";
inline constexpr auto startRecordingAction = "START_RECORDING";
inline constexpr auto openPrepAction = "OPEN_PREP";

inline NotificationCategory category()
{
    return {QString::fromLatin1(identifier),
            {{QString::fromLatin1(startRecordingAction), QStringLiteral("Start Recording")},
             {QString::fromLatin1(openPrepAction), QStringLiteral("Open Prep")}}};
}

}  // namespace vesk::MeetingReminderCategory
