#pragma once

#include "activity/ActivityBlockBuffer.h"
#include "activity/ActivityCaptureChannels.h"
#include "activity/ActivityTrackingService.h"
#include "app/ports/SessionActivityAccess.h"
#include "app/mainwindow/MainWindowState.h"

#include <QCoroTask>
#include <memory>

namespace vesk {

class AccessibilityService;
class DesktopApplications;
class NoteQueue;
class TranscriptionSession;
class VeskRecorderAPI;

// Activity tracking as the running program has it: the block buffer, the tracking service over the session and
// this desktop's capture channels, what the tray icon and the main window show of it, and how it follows the
// account: after a sign-in the blocks go up once the notes queued while signed out have, then tracking follows the
// new account's choice; a sign-out switches tracking off; the background start applies the tracking state and
// starts the upload without waiting for the notes. Made at start-up after the notes; lives until the program ends.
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

    // `notes` is the queue whose sign-in upload goes first; the notes follow the account from before this is made.
    ActivityWiring(TranscriptionSession& session, NoteQueue& notes, Sources sources);

    ActivityTrackingService& service() { return m_service; }
    // The main window's and the tray icon's view of tracking.
    ActivityTrackingState& state() { return m_state; }

    // The fields the activity pane shows of a captured sample.
    static ActivitySample paneSample(const ActivityData::Sample& sample);

private:
    void publishState();
    QCoro::Task<> followSignIn();

    ActivityBlockBuffer m_buffer;
    SessionActivityAccess m_access;
    ActivityTrackingService m_service;
    NoteQueue& m_notes;
    ActivityTrackingState m_state;
};

}  // namespace vesk
