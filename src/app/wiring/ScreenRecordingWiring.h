#pragma once

#include "app/mainwindow/MainWindowState.h"
#include "platform/linux/X11ScreenCaptureRecorder.h"
#include "screenrecording/ScreenRecordingOverlay.h"
#include "platform/linux/XInputClickMonitor.h"
#include "screenrecording/ScreenRecordingSession.h"
#include "screenrecording/ScreenRecordingTranscriptService.h"

#include <QObject>
#include <QWidget>
#include <memory>

namespace vesk {

class AudioSystem;
class MainWindowNavigation;
class MediaFileProbe;
class TakeAudioDecoder;
class TakeTrimmer;
class WindowOpener;
struct MainWindowServices;

// Screen recording as the program runs it: the one session with the desktop's recorder, made at start-up, its
// phase and drafts published to the main window's sidebar, its page in the "Screen record" section, and its
// warnings bringing that section forward with or without the tray's popover.
class ScreenRecordingWiring : public QObject {
    Q_OBJECT
public:
    // The desktop's services are borrowed and outlive the wiring.
    ScreenRecordingWiring(WindowOpener& opener, MainWindowNavigation& navigation, AudioSystem& audio,
                          MediaFileProbe& probe, TakeAudioDecoder& decoder, TakeTrimmer& trimmer);

    ScreenRecordingSession& session() { return m_session; }
    // Hands the main window the published state.
    void attach(MainWindowServices& services);
    // The page of the "Screen record" section.
    QWidget* makePage();

private:
    void publish();

    X11ScreenCaptureRecorder m_recorder;
    XInputClickMonitor m_clicks;
    ScreenRecordingTranscriptService m_transcripts;
    // The outline, controls and bubble on an X11 desktop; shows nothing elsewhere.
    std::unique_ptr<ScreenRecordingOverlay> m_overlay;
    ScreenRecordingSession m_session;
    ScreenRecordingState m_state;
};

}  // namespace vesk
