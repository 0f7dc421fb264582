#include "app/tray/TrayMeetingAction.h"

#include "app/tray/MenuBarViewRules.h"
#include "meeting/session/TranscriptionSession.h"

namespace vesk {

void runTrayMeetingAction(TranscriptionSession& session, const MenuBarServices& services)
{
    if (session.isRecording()) {
        services.meeting->stopMeeting();
        return;
    }
    if (session.status().kind() == SessionStatus::Kind::paused) {
        services.commands->openMainWindow(QString::fromLatin1(MenuBarViewRules::meetingSection));
        return;
    }
    services.meeting->startMeeting();
}

}  // namespace vesk
