#pragma once

#include <QAction>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace vesk {

class DesktopColorScheme;

// Announces that something the tray item shows has changed (the quick-note queue, activity tracking). The owner of
// that state emits `changed` after storing the change.
class MenuBarChangeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};

// What the tray item and its popover use beyond the meeting session's published state: the speech engines' launch
// warm-up, the dictation hand-off, the note queue, activity tracking, the session's meeting actions and the main
// window. The application fills each member from the object that owns it; a member left empty reads as "nothing
// there" (false, zero, none) or does nothing, so parts that join later leave the rest working.
struct MenuBarServices {
    // Launch warm-up.
    std::function<bool()> isDictationModelInstalled;
    std::function<QCoro::Task<>()> warmUpAtLaunch;
    std::function<void()> scheduleMeetingModelPrewarm;
    std::function<void()> startBackgroundMeetingModelLoad;
    std::function<QCoro::Task<>()> refreshInstalledModels;
    std::function<void()> startBackgroundServices;
    // Hands the session to the dictation service, which from then on accepts the hotkey.
    std::function<void()> attachToDictation;

    // The quick-note queue and activity tracking.
    std::function<int()> pendingNotesCount;
    MenuBarChangeSource* notesChanges = nullptr;
    std::function<bool()> isTrackingActive;
    MenuBarChangeSource* trackingChanges = nullptr;

    // The popover's actions.
    std::function<QCoro::Task<>()> prepareOnAppear;
    std::function<QCoro::Task<>()> startMeeting;
    std::function<void()> stopMeeting;
    std::function<void()> presentNote;
    std::function<void()> beginSignIn;
    // Brings the main window forward, at the named section when one is given ("home", "today", "meeting",
    // "screenRecording", "settings").
    std::function<void(const std::optional<QString>& section)> openMainWindow;
    std::function<void()> quit;
    // The "Check for Updates…" command, shared with the main window's menu bar; none leaves it out.
    QAction* checkForUpdates = nullptr;
    // Derived texts of the session that join later.
    std::function<std::optional<QString>()> usageSummaryText;
    std::function<bool()> hasUnsyncedRecentTranscript;
    // The task form shown beside the popover's column; none leaves the column alone.
    std::function<QWidget*(QWidget* parent)> createTaskCard;
    // The desktop's light or dark preference, which decides the icon's colour before the palette does; none: the
    // palette's window colour alone.
    DesktopColorScheme* colorScheme = nullptr;
    // Installs the screen-recording session's focus request: the given action opens its editor.
    std::function<void(std::function<void()> openEditor)> installScreenRecordingFocusRequest;
};

}  // namespace vesk
