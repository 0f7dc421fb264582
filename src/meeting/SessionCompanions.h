#pragma once

#include "companion/MeetingCoachContext.h"
#include "companion/MeetingCoachEntry.h"
#include "service/VeskCalendarRecords.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace vesk {

// The main window is asked for a section by the section's raw value (its own name); the session asks only for the
// meeting section.
inline constexpr auto meetingSectionRawValue = "meeting";

// The login-item registration of the desktop (an XDG autostart entry on Linux).
class LaunchAtLoginControl {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };
    virtual ~LaunchAtLoginControl() = default;
    virtual Status status() const = 0;
    // Registers or unregisters the program; the failure's sentence, or none on success.
    virtual std::optional<QString> setEnabled(bool enabled) = 0;
};

// Permission to show the meeting reminders as desktop notifications.
class ReminderNotificationPermission {
public:
    virtual ~ReminderNotificationPermission() = default;
    // Asks for permission; true when granted (an error counts as refused).
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // Whether reminders may be shown now.
    virtual QCoro::Task<bool> isAuthorized() = 0;
};

// The session's links to services that other subsystems own. The application sets them once after creating the
// session; a link left empty does nothing (its service has not joined the program yet).
struct SessionCompanions {
    // Quick notes: refresh the count of unsynced notes; upload them.
    std::function<void()> refreshPendingNotesCount;
    std::function<QCoro::Task<>()> syncPendingNotes;
    // Activity tracking: start it when it may capture now, else stop it; switch it off; upload buffered blocks.
    std::function<void()> applyActivityTrackingState;
    std::function<void()> disableActivityTracking;
    std::function<QCoro::Task<>()> uploadActivity;
    // Meeting reminders: replace the scheduled reminders; announce a meeting about to start.
    std::function<QCoro::Task<>(QList<VeskCalendarEvent>)> scheduleMeetingReminders;
    std::function<void(const VeskCalendarEvent&, const QDateTime&)> notifyImminentMeeting;
    // Preparation sheets: create or refresh the sheet of an event; make the sheet of a key the active one (none
    // when the store has no such sheet); remove the sheets with an id.
    std::function<void(const VeskCalendarEvent&)> prepForEvent;
    std::function<void(const QString&)> activateMeetingPrep;
    std::function<void(const QString&)> deleteMeetingPrep;
    // Meeting coach: the review of a transcript; the counterpart a meeting title names.
    std::function<QCoro::Task<QVariant>(QList<MeetingCoachEntry>, MeetingCoachContext)> generateRecap;
    std::function<std::optional<QString>(const QString&)> counterpartName;
    // Windows: bring the program to the front; show the main window (which also brings it forward).
    std::function<void()> activateApplication;
    std::function<void()> showMainWindow;
    // Platform services.
    LaunchAtLoginControl* launchAtLogin = nullptr;
    ReminderNotificationPermission* reminderPermission = nullptr;
};

}  // namespace vesk
