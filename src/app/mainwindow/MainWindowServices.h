#pragma once

#include "service/VeskCalendarRecords.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace vesk {

class ActivityTrackingState;
class DictationHistoryStore;
class MainWindowNavigation;
class NoteQueue;
class ScreenRecordingState;
class TodayStore;
class TranscriptionSession;

// The meeting operations the main window's buttons call, handed in by the application. An absent operation is
// one whose owner has not joined the program yet: its button changes the section but starts nothing.
struct MeetingActions {
    std::function<QCoro::Task<>()> startMeeting;
    std::function<void()> stopMeeting;
    std::function<void(const VeskCalendarEvent&)> openMeetingPrep;
    // Run each time the window is shown: the identity migration, the model check, the model sheet's request and
    // the background start.
    std::function<QCoro::Task<>()> prepareOnAppear;
};

// Makers of the panes and sheet contents that other parts of the program own. Each is called when its section
// is selected (or its sheet opens) and the widget it returns belongs to the window from then on. An absent
// maker leaves its section empty, under its title.
struct PaneFactories {
    std::function<QWidget*()> today;
    std::function<QWidget*()> meeting;          // the transcript view in its embedded form
    std::function<QWidget*()> screenRecording;  // the screen-recording page
    std::function<QWidget*()> settings;         // the settings view in its embedded form
    std::function<QWidget*()> activitySettings;
    std::function<QWidget*()> createTaskCard;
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
    // The readiness (0, 1 or 2) of the preparation sheet stored under a key; none when no sheet is stored.
    std::function<std::optional<int>(const QString& prepKey)> prepReadiness;
    // Called each time the window is shown, so the window openers are registered whenever it is on screen.
    std::function<void()> registerWindowOpeners;
    MeetingActions meeting;
    PaneFactories panes;
};

}  // namespace vesk
