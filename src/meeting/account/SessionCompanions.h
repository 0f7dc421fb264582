#pragma once

#include "companion/MeetingCoachContext.h"
#include "companion/MeetingCoachEntry.h"
#include "companion/MeetingCoachRecap.h"
#include "companion/MeetingPrep.h"
#include "config/LaunchAtLoginControl.h"
#include "core/Cancellation.h"
#include "platform/ReminderNotificationPermission.h"
#include "service/VeskCalendarRecords.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace vesk {

// The main window is asked for a section by the section's raw value (its own name); the session asks only for the
// meeting section.
inline constexpr auto meetingSectionRawValue = "meeting";

// The session's links to services other subsystems own, one small interface each. Every interface has a null
// object (`none()`) that does nothing, which stands in until its service joins the program, so no caller asks
// whether a companion is there.

// Meeting reminders: replace the scheduled reminders; announce a meeting about to start.
class MeetingRemindersLink {
public:
    virtual ~MeetingRemindersLink() = default;
    virtual QCoro::Task<> scheduleMeetingReminders(QList<VeskCalendarEvent> events) = 0;
    virtual void notifyImminentMeeting(const VeskCalendarEvent& event, const QDateTime& now) = 0;
    static MeetingRemindersLink& none();
};

// Preparation sheets: create or refresh the sheet of an event; the stored sheet of a key (none when there is
// none); store a sheet; remove the sheets with an id.
class MeetingPreparationLink {
public:
    virtual ~MeetingPreparationLink() = default;
    virtual void prepForEvent(const VeskCalendarEvent& event) = 0;
    virtual std::optional<MeetingPrep> findPrep(const QString& key) = 0;
    virtual void saveMeetingPrep(const MeetingPrep& prep) = 0;
    virtual void deleteMeetingPrep(const QString& id) = 0;
    static MeetingPreparationLink& none();
};

// Meeting coach: the review of a transcript (none when no review was made), whose work ends early once `cancel`
// is cancelled (the meeting on screen changed), and which tells `modelAsked` when a model on this computer is asked
// for it, with the longest that may take; the counterpart a meeting title names.
class MeetingCoachLink {
public:
    using ModelAsked = std::function<void(std::chrono::seconds longestWait)>;
    virtual ~MeetingCoachLink() = default;
    virtual QCoro::Task<std::optional<MeetingCoachRecap>> generateRecap(QList<MeetingCoachEntry> entries,
                                                                        MeetingCoachContext context,
                                                                        CancellationToken cancel,
                                                                        ModelAsked modelAsked) = 0;
    virtual std::optional<QString> counterpartName(const QString& meetingTitle) = 0;
    static MeetingCoachLink& none();
};

// The program's windows: bring the program to the front; show the main window (which also brings it forward).
class SessionWindows {
public:
    virtual ~SessionWindows() = default;
    virtual void activateApplication() = 0;
    virtual void showMainWindow() = 0;
    static SessionWindows& none();
};

// What the application hands the session once at start-up. The objects belong to the application and outlive the
// session; a link left as it is stays the null object.
struct SessionCompanions {
    MeetingRemindersLink* reminders = &MeetingRemindersLink::none();
    MeetingPreparationLink* preparation = &MeetingPreparationLink::none();
    MeetingCoachLink* coach = &MeetingCoachLink::none();
    SessionWindows* windows = &SessionWindows::none();
    LaunchAtLoginControl* launchAtLogin = &LaunchAtLoginControl::none();
    ReminderNotificationPermission* reminderPermission = &ReminderNotificationPermission::none();
};

class SpeakerDiarizationService;

// What the application hands the session once after creating it; a test hands over some of it and the session keeps the
// rest as it was.
struct SessionWiring {
    std::optional<SessionCompanions> companions = std::nullopt;  // the links to other subsystems' services
    std::function<bool()> isDictationBusy = nullptr;  // dictation at work: a meeting does not start meanwhile
    SpeakerDiarizationService* diarization = nullptr;  // in place of the shared diarization service
};

}  // namespace vesk
