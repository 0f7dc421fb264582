#pragma once

#include "service/VeskCalendarRecords.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

namespace vesk {

class ActivityTrackingState;
class DictationHistoryStore;
class MainWindowNavigation;
class NoteQueue;
class ScreenRecordingState;
class TodayStore;
class TranscriptionSession;

// The meeting operations the main window's and the tray's buttons call. This base starts nothing: it stands in
// until the session's actions are handed in, and a button then changes the section but starts nothing.
class MeetingActions {
public:
    virtual ~MeetingActions() = default;
    virtual QCoro::Task<> startMeeting() { co_return; }
    virtual void stopMeeting() {}
    virtual void openMeetingPrep(const VeskCalendarEvent&) {}
    // Run each time the window or the popover is shown: the identity migration, the model check, the model sheet's
    // request and the background start.
    virtual QCoro::Task<> prepareOnAppear() { co_return; }
    // The readiness (0, 1 or 2) of the preparation sheet stored under a key; none when no sheet is stored.
    virtual std::optional<int> prepReadiness(const QString&) const { return std::nullopt; }

    static MeetingActions& none()
    {
        static MeetingActions instance;
        return instance;
    }
};

// The panes and sheet contents that other subsystems of the program own. Each is made when its section is selected (or
// its sheet opens) and the widget belongs to the window from then on. This base makes none: a section whose pane
// is not made stays empty, under its title.
class MainWindowPanes {
public:
    virtual ~MainWindowPanes() = default;
    virtual QWidget* today() { return nullptr; }
    virtual QWidget* meeting() { return nullptr; }          // the transcript view in its embedded form
    virtual QWidget* screenRecording() { return nullptr; }  // the screen-recording page
    virtual QWidget* settings() { return nullptr; }         // the settings view in its embedded form
    virtual QWidget* activitySettings() { return nullptr; }
    virtual QWidget* createTaskCard() { return nullptr; }

    static MainWindowPanes& none()
    {
        static MainWindowPanes instance;
        return instance;
    }
};

// Everything the main window reads and calls. `session` and `navigation` are required; a null state object is
// replaced by one in its empty state (nothing queued, not recording, no sample).
struct MainWindowServices {
    TranscriptionSession* session = nullptr;
    MainWindowNavigation* navigation = nullptr;
    DictationHistoryStore* dictationHistory = nullptr;
    NoteQueue* notes = nullptr;
    ScreenRecordingState* screenRecording = nullptr;
    ActivityTrackingState* activity = nullptr;
    // The today pane's store, whose tasks due today the sidebar counts; none: no count.
    TodayStore* today = nullptr;
    MeetingActions* meeting = &MeetingActions::none();
    MainWindowPanes* panes = &MainWindowPanes::none();
};

}  // namespace vesk
