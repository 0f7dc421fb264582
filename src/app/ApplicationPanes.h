#pragma once

#include "app/ports/SessionPanes.h"

namespace vesk {

class ActivityTrackingService;
class DictationAssembly;
class ScreenRecordingWiring;
class SessionMeetingWindowServices;
class TodayStore;

// The main window's panes as the running program makes them: the session's own beside the today pane over the
// application's store, the screen-recording page, the settings form over this desktop's dictation and the activity
// settings. Made once in `runApplication`, where everything it makes panes of outlives the windows.
class ApplicationPanes final : public SessionPanes {
public:
    struct Sources {
        TranscriptionSession& session;
        SessionMeetingWindowServices& meetingWindow;
        TodayStore& today;
        ScreenRecordingWiring& screenRecording;
        ActivityTrackingService& activity;
        DictationAssembly& dictation;
    };
    explicit ApplicationPanes(const Sources& sources);

    QWidget* today() override;
    QWidget* screenRecording() override;
    QWidget* settings() override;
    QWidget* activitySettings() override;

private:
    Sources m_sources;
};

}  // namespace vesk
