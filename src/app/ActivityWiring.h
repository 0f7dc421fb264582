#pragma once

#include "activity/ActivityBlockBuffer.h"
#include "activity/ActivityCaptureChannels.h"
#include "activity/ActivityTrackingService.h"
#include "app/ActivityTrackingServiceLink.h"
#include "app/SessionActivityAccess.h"
#include "app/mainwindow/MainWindowState.h"
#include "app/tray/MenuBarServices.h"

#include <memory>

namespace vesk {

class AccessibilityService;
class DesktopApplications;
struct SessionCompanions;
class TranscriptionSession;
class VeskRecorderAPI;

// Activity tracking as the running program has it: the block buffer, the tracking service over the session and
// this desktop's capture channels, the session's link to it, and what the tray icon and the main window show of
// it. Made at start-up before the session's companions are handed over; lives until the program ends.
class ActivityWiring {
public:
    struct Sources {
        QString bufferFilePath;
        VeskRecorderAPI* api = nullptr;
        ActivityCaptureChannels channels;
        const WallClock* wallClock = &WallClock::system();
        // The buffer in the data folder, the process's client and the channels of this desktop.
        static Sources desktop(DesktopApplications& applications, AccessibilityService& accessibility);
    };

    // Sets `companions.activity` to the link; the session is given the companions afterwards.
    ActivityWiring(TranscriptionSession& session, SessionCompanions& companions, Sources sources);

    ActivityTrackingService& service() { return m_service; }
    // The main window's view of tracking.
    ActivityTrackingState& state() { return m_state; }
    // Fills the tray icon's tracking members and hands the services on.
    MenuBarServices bindTray(MenuBarServices services);

    // The fields the activity pane shows of a captured sample.
    static ActivitySample paneSample(const ActivityData::Sample& sample);

private:
    void publishState();

    ActivityBlockBuffer m_buffer;
    SessionActivityAccess m_access;
    ActivityTrackingService m_service;
    ActivityTrackingServiceLink m_link;
    ActivityTrackingState m_state;
    MenuBarChangeSource m_trayChanges;
};

}  // namespace vesk
