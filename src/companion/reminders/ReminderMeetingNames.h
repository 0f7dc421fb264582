#pragma once

#include "service/VeskCalendarRecords.h"

#include <QString>
#include <QUrl>

namespace vesk {

// How the reminders name a calendar meeting: the title shown, the key of its preparation sheet and the label of
// the button that joins its call. The application serves it with the calendar's own rules, so that a reminder
// names a meeting as the rest of the program does and "Open Prep" opens the sheet the session finds.
class ReminderMeetingNames {
public:
    virtual ~ReminderMeetingNames() = default;
    virtual QString displayTitle(const VeskCalendarEvent& event) const = 0;
    virtual QString prepKey(const VeskCalendarEvent& event) const = 0;
    virtual QString joinButtonLabel(const QUrl& url) const = 0;
};

}  // namespace vesk
