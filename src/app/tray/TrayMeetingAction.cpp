#include "app/tray/TrayMeetingAction.h"

#include "app/tray/MenuBarViewRules.h"
#include "meeting/TranscriptionSession.h"

namespace vesk {

void runTrayMeetingAction(TranscriptionSession& session, const MenuBarServices& services)
{
    if (session.isRecording()) {
        if (services.stopMeeting)
            services.stopMeeting();
        return;
    }
    if (session.status().kind() == SessionStatus::Kind::paused) {
        if (services.openMainWindow)
            services.openMainWindow(QString::fromLatin1(MenuBarViewRules::meetingSection));
        return;
    }
    if (services.startMeeting)
        [](std::function<QCoro::Task<>()> start) -> QCoro::Task<> { co_await start(); }(services.startMeeting);
}

}  // namespace vesk
