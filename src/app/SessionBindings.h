#pragma once

#include "app/mainwindow/MainWindowServices.h"
#include "app/tray/MenuBarServices.h"

namespace vesk {

class TranscriptionSession;

// The meeting buttons and hooks of the tray item and the main window, bound to the session's own operations. The
// bindings hold the session weakly: one that has gone does nothing.
namespace SessionBindings {

// The main window's meeting buttons: start, stop, a meeting's preparation, and the appearance task.
MeetingActions meetingActions(TranscriptionSession& session);

// The tray item's meeting hooks: the popover's start and stop, its appearance task, the launch's background start,
// the texts it reads of the session, and the task form beside its column.
void bindMeeting(MenuBarServices& services, TranscriptionSession& session);

// The task form over the session's task draft, for the main window's sheet.
std::function<QWidget*()> createTaskCard(TranscriptionSession& session);

}  // namespace SessionBindings
}  // namespace vesk
