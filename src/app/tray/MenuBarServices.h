#pragma once

#include "app/mainwindow/MainWindowServices.h"

#include <QAction>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace vesk {

class ActivityTrackingState;
class DesktopColorScheme;
class NoteQueue;

// What the tray runs once it is set up: the speech engines' launch warm-up, the check of the installed models,
// the session's background start and the dictation hand-off. This base does nothing and reads no dictation model
// as installed.
class MenuBarLaunch {
public:
    virtual ~MenuBarLaunch() = default;
    virtual bool isDictationModelInstalled() const { return false; }
    // The small model serves meetings in Settings' language: it is English and the small model is installed.
    virtual bool smallModelServesMeetings() const { return isDictationModelInstalled(); }
    virtual QCoro::Task<> warmUpAtLaunch() { co_return; }
    virtual void scheduleMeetingModelPrewarm() {}
    virtual void startBackgroundMeetingModelLoad() {}
    virtual QCoro::Task<> refreshInstalledModels() { co_return; }
    virtual void startBackgroundServices() {}
    // Hands the session to the dictation service, which from then on accepts the hotkey.
    virtual void attachToDictation() {}

    static MenuBarLaunch& none()
    {
        static MenuBarLaunch instance;
        return instance;
    }
};

// The application's commands the popover and the tray's menu give. This base does nothing.
class MenuBarCommands {
public:
    virtual ~MenuBarCommands() = default;
    virtual void beginSignIn() {}
    // Brings the main window forward, at the named section when one is given ("home", "today", "meeting",
    // "screenRecording", "settings").
    virtual void openMainWindow(const std::optional<QString>&) {}
    virtual void quit() {}

    static MenuBarCommands& none()
    {
        static MenuBarCommands instance;
        return instance;
    }
};

// What the tray item and its popover use beyond the meeting session's published state, each port from the part
// that owns it: the launch, the meeting's actions (shared with the main window), the application's commands, the
// task form beside the popover's column, and the state objects of the quick-note queue and activity tracking
// (shared with the main window). A port left as it is does nothing; a state object left out reads as nothing
// queued and not tracking.
struct MenuBarServices {
    MenuBarLaunch* launch = &MenuBarLaunch::none();
    MeetingActions* meeting = &MeetingActions::none();
    MenuBarCommands* commands = &MenuBarCommands::none();
    // Makes the task form (`createTaskCard`); none shows no form beside the column.
    MainWindowPanes* panes = &MainWindowPanes::none();
    NoteQueue* notes = nullptr;
    ActivityTrackingState* tracking = nullptr;
    // The "Check for Updates…" command, shared with the main window's menu bar; none leaves it out.
    QAction* checkForUpdates = nullptr;
    // The desktop's light or dark preference, which decides the icon's colour before the palette does; none: the
    // palette's window colour alone.
    DesktopColorScheme* colorScheme = nullptr;
};

}  // namespace vesk
